// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opens files by name without hanging on a FIFO and accepts only regular ones. open() does the
// work for the other two: it opens first, then examines what the descriptor leads to. check() and
// read() close that descriptor themselves, while a direct caller of open() has to close the one it
// receives. Failures come back as text that starts with the path.
QString reason(const QString &path, int number)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(number)));
}
} // namespace

RegularFile::Opened RegularFile::open(const QString &path)
{
    Opened opened;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO with no writer opens at once instead of holding the
    // thread; a device opens without waiting for its carrier.
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kept aside because the lstat() below may overwrite errno.
        const int number = errno;
        struct stat link{};
        // open() follows links, so a dangling one also fails with ENOENT; lstat() sees the link
        // itself. missing then stays false, and the name is not mistaken for a free one.
        if (number == ENOENT && ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            opened.error = QStringLiteral("%1: is a link to nothing").arg(path);
        } else {
            opened.missing = number == ENOENT;
            opened.error = reason(path, number);
        }
        return opened;
    }
    struct stat status{};
    // Asking the descriptor rather than the path means that the file checked is the file read,
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &status) != 0) {
        // The text is made before close(), which could change errno.
        opened.error = reason(path, errno);
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(status.st_mode)) {
        opened.error = QStringLiteral("%1: is not a regular file").arg(path);
        ::close(fd);
        return opened;
    }
    // A regular file never blocks; reads from here on are ordinary ones.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

bool RegularFile::check(const QString &path, QString &error, bool *missing)
{
    const Opened opened = open(path);
    if (missing)
        *missing = opened.missing;
    if (opened.fd < 0) {
        error = opened.error;
        return false;
    }
    ::close(opened.fd);
    return true;
}

std::optional<QByteArray> RegularFile::read(const QString &path, qint64 limit, QString &error, bool *missing)
{
    const Opened opened = open(path);
    if (missing)
        *missing = opened.missing;
    if (opened.fd < 0) {
        error = opened.error;
        return std::nullopt;
    }
    // One byte beyond the limit shows an oversized file without reading it all: with a limit of
    // 10, an 11th byte means failure, while exactly 10 pass.
    QByteArray bytes(limit + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(opened.fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        // A signal arrived before any data; the read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = reason(path, errno);
            ::close(opened.fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(opened.fd);
    if (got > limit) {
        error = QStringLiteral("%1: is longer than %2 bytes").arg(path).arg(limit);
        return std::nullopt;
    }
    // Cuts off the part of the buffer that was never filled; an empty file gives an empty array,
    // not nullopt.
    bytes.truncate(got);
    return bytes;
}
