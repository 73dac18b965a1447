// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What a serial device was when it was first opened, so that whatever
// turns up at its path after it went away is taken only when it is the
// same device: frames meant for the instrument must not reach another
// program's terminal or another adapter.
struct DeviceIdentity
{
    enum class Kind {
        // The path is a symbolic link (a /dev/serial/by-id name, the
        // simulator's link): it names the device, whatever it leads to.
        Link,
        // /dev/pts/N: the number goes to the next program that asks for a
        // terminal, so a pseudo-terminal never comes back.
        PseudoTerminal,
        // An adapter on USB, known by its vendor, product and serial number.
        Usb,
        // Anything else, a built-in UART say: the same path is the same line.
        Fixed,
    };

    Kind kind = Kind::Fixed;
    // For Usb, as sysfs writes them ("0403", "6001"); empty where unknown.
    QString vendor;
    QString product;
    QString serial;
    // The USB device's name in sysfs, which tells the socket ("1-1.2").
    QString usbPort;

    // Reads what the device at path is now; sysRoot stands for /sys.
    static DeviceIdentity of(const QString &path, const QString &sysRoot = QStringLiteral("/sys"));

    // Empty when the device now at the path may be opened in place of the
    // one first seen there; otherwise why not, as a clause for a log line.
    static QString refusal(const DeviceIdentity &first, const DeviceIdentity &now);
};
