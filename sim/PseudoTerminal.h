// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The instrument's end of a pseudo-terminal. The tool opens devicePath()
// as its serial line; we read and write the master. The slave end is held
// open here too, so that the line outlives the tool closing and reopening
// it (a port change): without it the master would read hangup once the
// tool closes, and the line settings would be lost.
//
// A real line forgets its exclusive use (TIOCEXCL) when the last user
// closes it; a pty keeps it as long as the master is open, so a tool that
// died without closing would lock every later tool out. We watch the
// device for closes and release the line as a real one would.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Opens a raw 9600 8N1 line; false with a reason in error.
    bool open(QString &error);

    int masterDescriptor() const { return m_master; }
    // Readable when a user of the device has closed it (-1 where the
    // system cannot tell); then call deviceClosed().
    int closeWatchDescriptor() const { return m_closeWatch; }
    void deviceClosed();
    QString devicePath() const { return m_devicePath; }

    // Everything that has arrived, without waiting. Sets failed when the
    // master can no longer be read.
    QByteArray readAvailable(bool &failed);
    // Writes without waiting; what does not fit in the line's buffer
    // (a tool that stopped reading) is dropped.
    void write(QByteArrayView bytes);

private:
    int m_master = -1;
    int m_slave = -1;
    int m_closeWatch = -1;
    QString m_devicePath;
};
