// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Which device each port name opens: the command line's mapping first, then
// the one saved in the settings file, else COMn is /dev/ttyS(n-1), as the
// usual compatibility layers number them. On Windows a name is used as it is.
class PortMap
{
public:
    // The name the port selector shows for a port index: 0 is COM1, 8 is
    // COM9, anything else (9 and above, or negative) COM10.
    static QString portName(int index);
    // The port selector lists the first eight names, COM1 to COM8.
    static constexpr int SELECTOR_PORTS = 8;

    // Parses one "COMn=PATH" mapping, n from 1 to 8 (the names the
    // selector lists) and PATH not empty.
    // On failure returns false and says why in error.
    static bool parseMapping(const QString &mapping, QString &name, QString &path, QString &error);

    enum class Source { CommandLine, Settings, Default };

    // A mapping given on the command line.
    static void setDevice(const QString &name, const QString &path);
    // A mapping read from the settings file; one given on the command line wins.
    static void setSavedDevice(const QString &name, const QString &path);
    static QString devicePath(const QString &name);
    static Source source(const QString &name);
    static void clear();

private:
    static QMap<QString, QString> &overrides();
    static QMap<QString, QString> &saved();
};
