// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortAdvice.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Turns a refused open into advice on group membership: one check tells a lack of rights from
// other failures, and its companions pick the group to name and word the hint.
bool PortAdvice::permissionMissing(const QString &path)
{
#ifdef Q_OS_UNIX
    // errno counts only once access() has failed; a missing device sets ENOENT, so the answer is
    // false.
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString PortAdvice::deviceGroup(const QString &path)
{
    const QString group = QFileInfo(path).group();
    return group.isEmpty() || group == QStringLiteral("root") ? QStringLiteral("dialout") : group;
}

QString PortAdvice::joinGroup(const QString &group)
{
    return QStringLiteral("; only members of the group %1 may open it: add yourself with "
                          "'sudo usermod -aG %1 $USER', then log out and in again (the new group "
                          "counts from the next login)")
        .arg(group);
}
