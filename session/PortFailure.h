// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QMetaType>
#include <QString>

// Why a port the technician chose cannot be used: what a front end shows,
// and what goes on standard error.
struct PortFailure
{
    enum class Kind {
        CannotOpen,      // the device cannot be opened
        StateUnreadable, // it opened, but it is no serial line
        SettingsFailed,  // its line settings cannot be set
    };
    Kind kind = Kind::CannotOpen;
    int index = 0;   // the selector's index: 0 is COM1
    QString name;    // COM2
    QString device;  // /dev/ttyS1
    QString reason;  // the system's, with advice where there is some
    // The user may open the device, but another program holds it (its lock
    // file or exclusive mode).
    bool busy = false;
};
Q_DECLARE_METATYPE(PortFailure)
