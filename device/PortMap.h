#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Which device each port name opens. By default COMn is /dev/ttyS(n-1), as
// the usual compatibility layers number them; the command line may map
// any name to any device. On Windows a name is used as it is.
class PortMap
{
public:
    // The name the port selector shows for a port index: 0 is COM1, 8 is
    // COM9, anything else (9 and above, or negative) COM10.
    static QString portName(int index);

    // Parses one "COMn=PATH" mapping, n from 1 to 10 and PATH not empty.
    // On failure returns false and says why in error.
    static bool parseMapping(const QString &mapping, QString &name, QString &path, QString &error);

    static void setDevice(const QString &name, const QString &path);
    static QString devicePath(const QString &name);
    static void clear();

private:
    static QMap<QString, QString> &overrides();
};
