// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortMap.h"


// Resolves port names to device paths from mappings held for the whole process. parseMapping only
// checks and splits text; storing the result is a separate call to setDevice or setSavedDevice.
// devicePath and source look at the command line's map before the saved one, and knownName swaps a
// name for its path when it was set through setDeviceNamedByPath.
QString PortMap::portName(int index)
{
    if (index >= 0 && index <= 8)
        return QStringLiteral("COM%1").arg(index + 1);
    return QStringLiteral("COM10");
}

int PortMap::selectorIndex(const QString &name)
{
    // Comparing with portName() keeps both directions in step; COM9 and COM10 lie past the loop's
    // end and give -1.
    for (int index = 0; index < SELECTOR_PORTS; ++index) {
        if (name.compare(portName(index), Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

bool PortMap::parseMapping(const QString &mapping, QString &name, QString &path, QString &error)
{
    // The first '=' divides the text, so a path may hold more of them: "com2=/dev/a=b" gives COM2
    // and /dev/a=b.
    const qsizetype equals = mapping.indexOf(QLatin1Char('='));
    if (equals < 0) {
        error = QStringLiteral("port mapping '%1' has no '=': expected COMn=PATH").arg(mapping);
        return false;
    }
    // Upper case matters because the maps are searched by exact name. The path, by contrast, is
    // kept as typed, spaces included.
    const QString left = mapping.left(equals).trimmed().toUpper();
    // Only what the port selector lists can ever be chosen.
    if (selectorIndex(left) < 0) {
        error = QStringLiteral("unknown port name '%1' in '%2': expected COM1 to COM8")
                    .arg(mapping.left(equals), mapping);
        return false;
    }
    const QString right = mapping.mid(equals + 1);
    if (right.isEmpty()) {
        error = QStringLiteral("port mapping '%1' has an empty device path").arg(mapping);
        return false;
    }
    // The outputs are set only after every check has passed; a failure leaves name and path as
    // they were.
    name = left;
    path = right;
    return true;
}

QMap<QString, QString> &PortMap::overrides()
{
    static QMap<QString, QString> map;
    return map;
}

QMap<QString, QString> &PortMap::saved()
{
    static QMap<QString, QString> map;
    return map;
}

void PortMap::setDevice(const QString &name, const QString &path)
{
    overrides().insert(name, path);
}

QStringList &PortMap::namedByPath()
{
    static QStringList names;
    return names;
}

void PortMap::setDeviceNamedByPath(const QString &name, const QString &path)
{
    setDevice(name, path);
    // A name set twice is listed once, while its path is replaced.
    if (!namedByPath().contains(name))
        namedByPath().append(name);
}

QString PortMap::knownName(const QString &name)
{
    return namedByPath().contains(name) ? devicePath(name) : name;
}

QString PortMap::describe(const QString &knownName, const QString &device)
{
    return knownName == device || device.isEmpty() ? knownName : QStringLiteral("%1 (%2)").arg(knownName, device);
}

void PortMap::setSavedDevice(const QString &name, const QString &path)
{
    saved().insert(name, path);
}

PortMap::Source PortMap::source(const QString &name)
{
    if (overrides().contains(name))
        return Source::CommandLine;
    if (saved().contains(name))
        return Source::Settings;
    return Source::Default;
}

QString PortMap::devicePath(const QString &name)
{
    // The order decides which mapping wins and has to match the one in source().
    for (const QMap<QString, QString> *map : {&overrides(), &saved()}) {
        const auto it = map->constFind(name);
        if (it != map->constEnd())
            return *it;
    }
#ifdef Q_OS_WIN
    return name;
#else
    // Expects a name of the form COMn: COM2 gives 2, hence /dev/ttyS1.
    const int number = name.mid(3).toInt();
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

void PortMap::clear()
{
    overrides().clear();
    saved().clear();
    namedByPath().clear();
}
