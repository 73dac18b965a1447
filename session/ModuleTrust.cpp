// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ModuleTrust.h"

#include "session/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Judges a file and the folder it lies in by owner, mode and group, an empty string meaning no
// objection. The path overload requires a regular file, follows links to the real target, and
// passes what stat says of it and its folder to the other overload. That one puts both through the
// same tests, the file first, and the first objection found becomes the message.
QString entryProblem(const ModuleTrust::Entry &entry, uid_t user, const ModuleTrust::GroupHasOthers &groupHasOthers)
{
    if (entry.owner != user && entry.owner != 0)
        return QStringLiteral("owned by another user");
    if (entry.mode & S_IWOTH)
        return QStringLiteral("writable by anyone");
    // Mode 0664 passes while the owner is alone in the group; one more member and it is refused.
    if ((entry.mode & S_IWGRP) && groupHasOthers(entry.group, entry.owner))
        return QStringLiteral("writable by a group with other members");
    return {};
}
} // namespace

QString ModuleTrust::problem(const Entry &file, const Entry &folder, uid_t user, const GroupHasOthers &groupHasOthers)
{
    const QString ofFile = entryProblem(file, user, groupHasOthers);
    if (!ofFile.isEmpty())
        return QStringLiteral("is %1").arg(ofFile);
    const QString ofFolder = entryProblem(folder, user, groupHasOthers);
    return ofFolder.isEmpty() ? ofFolder : QStringLiteral("lies in a folder %1").arg(ofFolder);
}

bool ModuleTrust::groupHasOthers(gid_t gid, uid_t owner)
{
    const passwd *ownerEntry = ::getpwuid(owner);
    // An owner without a passwd entry leaves the name empty, so whoever the group lists counts as
    // another member.
    const QByteArray ownerName = ownerEntry ? QByteArray(ownerEntry->pw_name) : QByteArray();
    const struct group *entry = ::getgrgid(gid);
    if (!entry)
        return true; // a group the system does not know may hold anyone
    for (char **member = entry->gr_mem; *member; ++member) {
        if (ownerName != *member)
            return true;
    }
    // And those whose own group it is.
    bool others = false;
    ::setpwent();
    // The group's own list usually leaves out users who have it as their primary group, so the
    // whole passwd database is walked for them.
    while (const passwd *user = ::getpwent()) {
        if (user->pw_gid == gid && user->pw_uid != owner) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

QString ModuleTrust::problem(const QString &absolutePath)
{
    QString error;
    if (!RegularFile::check(absolutePath, error))
        return error;
    // The file itself, links followed, and the folder it lies in.
    const QString target = QFileInfo(absolutePath).canonicalFilePath();
    struct stat file{};
    struct stat folder{};
    if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &file) != 0
        || ::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) != 0)
        return QStringLiteral("%1: %2").arg(absolutePath, QString::fromLocal8Bit(std::strerror(errno)));
    const QString why = problem({file.st_mode, file.st_uid, file.st_gid}, {folder.st_mode, folder.st_uid, folder.st_gid},
                                ::getuid(), &ModuleTrust::groupHasOthers);
    // The phrases join up here: "writable by anyone" for the folder ends as "<path> lies in a
    // folder writable by anyone; it is not loaded".
    return why.isEmpty() ? why : QStringLiteral("%1 %2; it is not loaded").arg(absolutePath, why);
}
