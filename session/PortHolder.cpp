// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortHolder.h"

#include <QDir>
#include <QLockFile>

#include <csignal>
#include <cerrno>

std::optional<qint64> PortHolder::lockPid(const QString &device)
{
    // The lock of /dev/ttyUSB0 is LCK..ttyUSB0, that of /tmp/link
    // LCK.._tmp_link, in the first of these folders that can be written,
    // as QSerialPort names it.
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name = QStringLiteral("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QDir(QString::fromLatin1(folder)).filePath(name);
        if (!QFile::exists(path))
            continue;
        qint64 pid = 0;
        QString host;
        QString application;
        if (!QLockFile(path).getLockInfo(&pid, &host, &application) || pid <= 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
            return pid;
    }
    return std::nullopt;
}
