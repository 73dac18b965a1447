// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal for tests: the test plays the instrument on the master
// side; the code under test opens slavePath() as its serial device.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    void write(const QByteArray &bytes);
    // Everything that arrives within timeoutMs (returns early once at
    // least `atLeast` bytes are there).
    QByteArray read(int timeoutMs, int atLeast = 1 << 30);
    // Drops whatever the other side has sent so far.
    void drain();
    // As a pulled adapter does: the master goes away.
    void closeMaster();
    // As a USB adapter's driver does when it is pulled: the line is hung up
    // for everyone who holds it open (reads then find the end of the file).
    // False where that is not permitted.
    bool hangUp();

private:
    int m_master = -1;
    int m_slave = -1; // held so that the line stays up between opens
    QString m_slavePath;
};
