// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the console line of a failed open adds when the user may not open
// the device: the group that may and how to join it, or, where joining
// would not help, whose the device is and its mode.
class PortAdvice
{
public:
    // Whether the device exists but this user lacks the right to open it.
    static bool permissionMissing(const QString &path);
    // "; only members of the group dialout may open it: ..." for a user
    // outside a group that may read and write the device; else
    // "; /dev/ttyS0 belongs to root, group dialout, mode 0600".
    static QString permissionAdvice(const QString &path);
    // "; only members of the group ... may open it: ..."
    static QString joinGroup(const QString &group);
};
