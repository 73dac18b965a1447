// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PrivateFolders.h"

#include <QDir>
#include <QFile>

// Points three XDG variables into one folder and returns the changed copy; of the three subfolders
// only the runtime one is created.
QProcessEnvironment PrivateFolders(const QString &folder, QProcessEnvironment env)
{
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    const QString runtime = folder + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // mkpath leaves the mode to the umask, hence the explicit 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}
