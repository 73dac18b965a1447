// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortListing.h"

#include "session/PortList.h"
#include "session/PortMap.h"

#include <QFileInfo>

namespace {
// Builds the port listing as two tables, each with its own header row and column widths. The first
// goes from device to names, by comparing what each selector name opens with the port at hand; the
// second goes from name to device and tells which mapping decided. Both read PortMap as it stands,
// so the mappings must be set before the call.
QString sourceText(PortMap::Source source)
{
    switch (source) {
    case PortMap::Source::CommandLine:
        return QStringLiteral("command line");
    case PortMap::Source::Settings:
        return QStringLiteral("settings file");
    case PortMap::Source::Default:
        break;
    }
    return QStringLiteral("default");
}

// The selector's names that open this device.
QString namesOf(const QString &device)
{
    QStringList names;
    for (int index = 0; index < PortMap::SELECTOR_PORTS; ++index) {
        const QString name = PortMap::portName(index);
        // Several names may open one device: with COM1 and COM3 both mapped to it the cell reads
        // "COM1,COM3". With no match it is empty and AlignColumns shows "-".
        if (SameDevice(PortMap::devicePath(name), device))
            names << name;
    }
    return names.join(QLatin1Char(','));
}
} // namespace

QStringList PortListing()
{
    QList<QStringList> ports{{"NAME", "DEVICE", "BY-ID PATH", "DESCRIPTION", "MANUFACTURER", "SERIAL", "VID:PID"}};
    for (const SystemPort &port : SystemPorts()) {
        ports.append({namesOf(port.device), port.device, port.stablePath, port.description, port.manufacturer,
                      port.serialNumber, port.ids});
    }
    QList<QStringList> names{{"NAME", "OPENS", "FROM"}};
    for (int index = 0; index < PortMap::SELECTOR_PORTS; ++index) {
        const QString name = PortMap::portName(index);
        const QString path = PortMap::devicePath(name);
        QString from = sourceText(PortMap::source(name));
        // A link whose target is gone counts as not present too.
        if (!QFileInfo::exists(path))
            from += QStringLiteral(", not present");
        names.append({name, path, from});
    }
    QStringList lines;
    lines << QStringLiteral("Serial ports:") << AlignColumns(ports);
    // The header row is counted, so a size of 1 means no ports.
    if (ports.size() == 1)
        lines << QStringLiteral("(none found)");
    lines << QString() << QStringLiteral("Port names:") << AlignColumns(names);
    return lines;
}
