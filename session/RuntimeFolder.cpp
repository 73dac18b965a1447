// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString RuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The folder Qt falls back to, made as Qt makes it, without the note Qt
    // writes to standard error each time it is asked: a script's qelvo-cli
    // run from cron should not get it at every port it opens.
    const passwd *user = ::getpwuid(::geteuid());
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-")
        + (user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid()));
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

bool IsPrivateFolder(const QString &path)
{
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
