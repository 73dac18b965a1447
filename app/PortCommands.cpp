// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/PortCommands.h"

#include "app/CommandLine.h"
#include "session/PortList.h"
#include "session/PortMap.h"
#include "session/PortSettings.h"

#include <QFileInfo>

#include <cstdio>

namespace {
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
        if (SameDevice(PortMap::devicePath(name), device))
            names << name;
    }
    return names.join(QLatin1Char(','));
}

int savePorts(const CommandLineOptions &options)
{
    PortSettings::Mappings stored;
    for (const auto &[name, given] : options.ports) {
#ifdef Q_OS_WIN
        const QString path = given;
#else
        const QString path = StablePath(QFileInfo(given).absoluteFilePath());
        if (!QFileInfo::exists(path))
            std::fprintf(stderr, "qelvo: note: %s does not exist at the moment; saved as given\n", qPrintable(path));
#endif
        stored.append({name, path});
    }
    const PortSettings settings;
    QString error;
    if (!settings.save(stored, error)) {
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(error));
        return 1;
    }
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QString &given = options.ports[i].second;
        const QString note = stored[i].second == given ? QString() : QStringLiteral("  (given as %1)").arg(given);
        std::printf("%s=%s%s\n", qPrintable(stored[i].first), qPrintable(stored[i].second), qPrintable(note));
    }
    std::printf("Saved in %s\n", qPrintable(settings.filePath()));
    return 0;
}
} // namespace

QStringList LoadPortMap(const CommandLineOptions &options)
{
    QStringList warnings;
    for (const auto &[name, path] : PortSettings().load(warnings))
        PortMap::setSavedDevice(name, path);
    for (const auto &[name, path] : options.ports)
        PortMap::setDevice(name, path);
    return warnings;
}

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
        if (!QFileInfo::exists(path))
            from += QStringLiteral(", not present");
        names.append({name, path, from});
    }
    QStringList lines;
    lines << QStringLiteral("Serial ports:") << AlignColumns(ports);
    if (ports.size() == 1)
        lines << QStringLiteral("(none found)");
    lines << QString() << QStringLiteral("Port names:") << AlignColumns(names);
    return lines;
}

int RunPortCommands(const CommandLineOptions &options)
{
    if (options.savePorts) {
        if (const int code = savePorts(options); code != 0)
            return code;
    }
    if (options.listPorts) {
        for (const QString &line : PortListing())
            std::printf("%s\n", qPrintable(line));
    }
    return 0;
}
