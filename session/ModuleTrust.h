// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>

#include <sys/types.h>

// Whether a module may be loaded into the tool: code that anyone but the
// user (or the system) could have changed is not run, judged as ssh judges
// a key. The file and its folder must each be owned by the user or by
// root, writable by no one else, and writable by their group only where
// that group has no member but the owner (the user's private group, as a
// build under umask 002 leaves it).
namespace ModuleTrust {
struct Entry
{
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
// Whether group has a member other than the user owner (listed in the
// group, or with it as their own group).
using GroupHasOthers = std::function<bool(gid_t group, uid_t owner)>;

// Why file, in folder, may not be loaded by user; empty when it may.
QString problem(const Entry &file, const Entry &folder, uid_t user, const GroupHasOthers &groupHasOthers);
// The same for the file at an absolute path, from the system's own view of
// it and of the groups; also refuses anything that is not a regular file.
QString problem(const QString &absolutePath);
// The system's answer, from its group and user databases.
bool groupHasOthers(gid_t group, uid_t owner);
} // namespace ModuleTrust
