// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortAdvice.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#endif

// Turns a refused open of a device into text for the user. permissionMissing tells a refusal for
// lack of rights from other failures. permissionAdvice then weighs the device's group, owner and
// mode, and either hands the group to joinGroup, which words the advice, or states whose the
// device is. Outside Unix these two answer false and an empty string.
bool PortAdvice::permissionMissing(const QString &path)
{
#ifdef Q_OS_UNIX
    // errno counts only once access() has failed; a path that is not there gives ENOENT, so the
    // answer is false.
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString PortAdvice::permissionAdvice(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    const QFileInfo file(path);
    const bool groupMayUse = (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP);
    bool member = info.st_gid == ::getegid();
    // A count of 0 asks only for the number of groups. The effective group is compared separately
    // because POSIX lets getgroups() leave it out.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        member = member || std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
    // Root's group is never one to join.
    if (groupMayUse && !member && info.st_gid != 0 && !file.group().isEmpty())
        return joinGroup(file.group());
    const QString owner = file.owner().isEmpty() ? QString::number(info.st_uid) : file.owner();
    const QString group = file.group().isEmpty() ? QString::number(info.st_gid) : file.group();
    // The mask drops the file type bits: 0100660 shows as 0660.
    return QStringLiteral("; %1 belongs to %2, group %3, mode %4")
        .arg(path, owner, group, QStringLiteral("%1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
#else
    Q_UNUSED(path);
    return {};
#endif
}

QString PortAdvice::joinGroup(const QString &group)
{
    return QStringLiteral("; only members of the group %1 may open it: add yourself with "
                          "'sudo usermod -aG %1 $USER', then log out and in again (the new group "
                          "counts from the next login)")
        .arg(group);
}
