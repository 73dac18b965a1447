// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/PtyPair.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Opens a raw pseudo-terminal pair and moves bytes through a master that does not block. If
// opening fails, both descriptors stay -1, and writing, reading and draining then do nothing.
PtyPair::PtyPair()
{
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    // The master may take only part of the bytes, or none while its buffer is full, so the rest is
    // retried after a millisecond until all of it is gone.
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else
            ::usleep(1000);
    }
}

QByteArray PtyPair::read(int timeoutMs, int atLeast)
{
    QByteArray result;
    QElapsedTimer clock;
    clock.start();
    while (m_master >= 0 && result.size() < atLeast) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // An error, such as when nobody has the other side open, ends the read with what has come
        // so far.
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    return result;
}

void PtyPair::drain()
{
    read(0);
    char buffer[512];
    // Stops because an empty master returns an error instead of blocking.
    while (m_master >= 0 && ::read(m_master, buffer, sizeof buffer) > 0) {
    }
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyPair::hangUp()
{
    return m_slave >= 0 && ::ioctl(m_slave, TIOCVHANGUP) == 0;
}
