// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The flow control a serial line has before the tool opens it, as its
// driver keeps it: hardware handshake (RTS/CTS) and XOFF sent when the
// input fills up. The port's own open sets it to none, so it is read first,
// on a descriptor of this object's own that stays open until the port is
// open as well: its close is then never the line's last, which would drop
// DTR and RTS. The lines stay as the driver set them at the first open.
class DriverLineSettings
{
public:
    DriverLineSettings() = default;
    ~DriverLineSettings();
    DriverLineSettings(const DriverLineSettings &) = delete;
    DriverLineSettings &operator=(const DriverLineSettings &) = delete;

    // Opens the device at path and reads its settings, keeping the
    // descriptor until release(). Nothing is read where the device cannot
    // be opened or is no terminal: isRead() is then false.
    void readFrom(const QString &path);
    bool isRead() const { return m_read; }
    bool hardwareHandshake() const { return m_hardware; }
    bool inputXoff() const { return m_inputXoff; }

    // Closes the descriptor, once the port is open or failed to open; what
    // was read is kept.
    void release();
    // On the open line fd: the flow control read put back, where it was
    // read, and IXON and IXANY off whatever the driver had, since the
    // replies are binary and 0x11 and 0x13 are bytes of them. False when
    // the line refuses it.
    bool applyTo(int fd) const;

private:
    int m_fd = -1;
    bool m_read = false;
    bool m_hardware = false;
    bool m_inputXoff = false;
};
