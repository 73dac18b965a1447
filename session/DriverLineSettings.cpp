// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/DriverLineSettings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Carries CRTSCTS and IXOFF from a descriptor opened ahead of the port over to the port's own.
// applyTo() uses only the saved flags, so it works before or after release().
void DriverLineSettings::readFrom(const QString &path)
{
    release();
    // Cleared first, so that a failed read never leaves an earlier device's flags for applyTo().
    m_read = m_hardware = m_inputXoff = false;
    // Non-blocking, so that a line without carrier does not hold the open;
    // no controlling terminal is taken.
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    termios driver{};
    if (::tcgetattr(m_fd, &driver) != 0)
        return;
    m_read = true;
    m_hardware = (driver.c_cflag & CRTSCTS) != 0;
    m_inputXoff = (driver.c_iflag & IXOFF) != 0;
}

DriverLineSettings::~DriverLineSettings()
{
    release();
}

void DriverLineSettings::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second release(), such as the destructor's, do nothing instead of closing a reused
    // descriptor number.
    m_fd = -1;
}

bool DriverLineSettings::applyTo(int fd) const
{
    termios line{};
    if (::tcgetattr(fd, &line) != 0)
        return false;
    termios wanted = line;
    wanted.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY);
    if (m_read) {
        // Cleared, then set again only if it was read as on.
        wanted.c_cflag = (wanted.c_cflag & ~static_cast<tcflag_t>(CRTSCTS)) | (m_hardware ? CRTSCTS : 0);
        wanted.c_iflag = (wanted.c_iflag & ~static_cast<tcflag_t>(IXOFF)) | (m_inputXoff ? IXOFF : 0);
    }
    if (wanted.c_cflag == line.c_cflag && wanted.c_iflag == line.c_iflag)
        return true;
    return ::tcsetattr(fd, TCSANOW, &wanted) == 0;
}
