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
    // The port selector lists the first eight names, COM1 to COM8, and
    // the window opens COM2 at start; qelvo-cli takes the same.
    static constexpr int SELECTOR_PORTS = 8;
    static constexpr int START_PORT = 1;
    // The selector's index of a port name, COM1 to COM8 in any case; -1
    // for anything else.
    static int selectorIndex(const QString &name);

    // Parses one "COMn=PATH" mapping, n from 1 to 8 (the names the
    // selector lists) and PATH not empty.
    // On failure returns false and says why in error.
    static bool parseMapping(const QString &mapping, QString &name, QString &path, QString &error);

    enum class Source { CommandLine, Settings, Default };

    // A mapping given on the command line.
    static void setDevice(const QString &name, const QString &path);
    // A device given by its path alone (qelvo-cli --device): the port is
    // then known by that path, in messages, the journal and broker topics.
    static void setDeviceNamedByPath(const QString &name, const QString &path);
    // The name a port is known by: its own, or its device's path.
    static QString knownName(const QString &name);
    // "COM2 (/dev/ttyS1)" in messages, or the path alone for a port known
    // by it.
    static QString describe(const QString &knownName, const QString &device);
    // A mapping read from the settings file; one given on the command line wins.
    static void setSavedDevice(const QString &name, const QString &path);
    static QString devicePath(const QString &name);
    static Source source(const QString &name);
    static void clear();

private:
    static QMap<QString, QString> &overrides();
    static QMap<QString, QString> &saved();
    static QStringList &namedByPath();
};
