// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the console line of a failed open adds when the user may not open
// the device: the group that may, and how to join it.
class PortAdvice
{
public:
    // Whether the device exists but this user lacks the right to open it.
    static bool permissionMissing(const QString &path);
    // The group whose members may open the device: its own group, or
    // dialout, the serial devices' group, where it belongs to root.
    static QString deviceGroup(const QString &path);
    // "; only members of the group ... may open it: ..."
    static QString joinGroup(const QString &group);
};
