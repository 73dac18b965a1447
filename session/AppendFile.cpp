// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/AppendFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Gives the count of bytes taken, which may be less than size, or -1 with errno set. Only an
// interrupted call is repeated; a short count is left to the caller.
ssize_t writeSome(int fd, const char *data, size_t size)
{
    ssize_t n;
    do
        n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool syncFolder(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close() may overwrite errno, and syncFolderOf() builds its message from the errno of
    // fsync().
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}
} // namespace

AppendFile::AppendFile(const QString &path) : m_path(path)
{
}

AppendFile::~AppendFile()
{
    close();
}

QString AppendFile::reason(int number) const
{
    return QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(number)));
}

bool AppendFile::open(int mode, QString &error)
{
    m_noReader = false;
    // An open file stays as it is: a different mode has no effect until close().
    if (isOpen())
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    // O_NONBLOCK: a FIFO with no reader fails at once instead of holding
    // the thread in open(), and a full pipe fails a write instead of
    // holding it in write(); a regular file does not notice.
    int flags = O_CLOEXEC | O_NONBLOCK | ((mode & Readable) ? O_RDWR : O_WRONLY);
    if (!(mode & Truncate))
        flags |= O_APPEND;
    // O_EXCL makes the first attempt succeed only if the file did not exist, which is how
    // m_created is known. Only EEXIST leads to the second attempt, without O_CREAT; other errors
    // are reported as they are.
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, 0666);
    m_created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(name.constData(), flags);
    if (fd < 0) {
        m_noReader = errno == ENXIO;
        error = m_noReader ? QStringLiteral("%1: a FIFO that no one reads").arg(m_path) : reason(errno);
        return false;
    }
    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        error = reason(errno);
        ::close(fd);
        return false;
    }
    m_regular = S_ISREG(status.st_mode);
    if ((mode & RegularOnly) && !m_regular) {
        error = QStringLiteral("%1: is not a regular file").arg(m_path);
        ::close(fd);
        return false;
    }
    if (m_regular && (mode & Truncate) && ::ftruncate(fd, 0) != 0) {
        error = reason(errno);
        ::close(fd);
        return false;
    }
    // Set only after the checks above have passed, so a failed open() leaves isOpen() false.
    m_fd = fd;
    m_rest.clear();
    return true;
}

void AppendFile::close()
{
    if (m_fd < 0)
        return;
    // Clears m_locked while the descriptor is still valid; left set, it would make lock() do
    // nothing after the next open().
    unlock();
    ::close(m_fd);
    m_fd = -1;
}

qint64 AppendFile::size() const
{
    struct stat status{};
    if (m_fd < 0 || !m_regular || ::fstat(m_fd, &status) != 0)
        return 0;
    return status.st_size;
}

QByteArray AppendFile::readFirstLine(qsizetype limit) const
{
    // The extra byte makes room for the line break: with limit 4, the five bytes of "abcd\n" are
    // read and "abcd" is returned.
    const QByteArray line = readAt(0, limit + 1);
    const qsizetype end = line.indexOf('\n');
    return end >= 0 ? line.left(end) : line;
}

QByteArray AppendFile::readAt(qint64 offset, qsizetype length) const
{
    QByteArray bytes(length, '\0');
    ssize_t n;
    // pread() leaves the file position alone. Past the end of the file, and on an error, the
    // result is empty.
    do
        n = ::pread(m_fd, bytes.data(), static_cast<size_t>(bytes.size()), offset);
    while (n < 0 && errno == EINTR);
    bytes.truncate(n < 0 ? 0 : n);
    return bytes;
}

bool AppendFile::truncate(qint64 size, QString &error)
{
    if (m_fd >= 0 && m_regular && ::ftruncate(m_fd, size) == 0)
        return true;
    // errno speaks only for an ftruncate() that was tried; the other two cases get a code of their
    // own.
    error = reason(m_fd < 0 ? EBADF : m_regular ? errno : EINVAL);
    return false;
}

void AppendFile::lock()
{
    // Advisory: where a file system has no locks, the write goes ahead.
    if (m_fd >= 0 && !m_locked)
        m_locked = ::flock(m_fd, LOCK_EX) == 0;
}

void AppendFile::unlock()
{
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

bool AppendFile::write(const QByteArray &data, QString &error)
{
    if (m_fd < 0) {
        error = QStringLiteral("%1: not open").arg(m_path);
        return false;
    }
    // What is left of an earlier line must go out whole before data may follow; until then data is
    // refused and not kept, so the caller sees a failure.
    if (!m_rest.isEmpty()) {
        const ssize_t n = writeSome(m_fd, m_rest.constData(), static_cast<size_t>(m_rest.size()));
        if (n < 0) {
            error = reason(errno);
            return false;
        }
        m_rest.remove(0, n);
        if (!m_rest.isEmpty()) {
            error = reason(EAGAIN);
            return false;
        }
    }
    if (!m_regular) {
        const ssize_t n = writeSome(m_fd, data.constData(), static_cast<size_t>(data.size()));
        if (n < 0) {
            error = reason(errno);
            return false;
        }
        // The line counts as written once part of it is taken: of 30 bytes with 20 taken, the last
        // 10 wait in m_rest.
        m_rest = data.mid(n);
        return true;
    }
    // O_APPEND writes at the end; the end is where a failed line is cut back to.
    const off_t start = ::lseek(m_fd, 0, SEEK_END);
    ssize_t n = writeSome(m_fd, data.constData(), static_cast<size_t>(data.size()));
    int failure = errno;
    if (n >= 0 && n < data.size()) {
        // A short write says nothing of why: the rest, tried once, does.
        const ssize_t more = writeSome(m_fd, data.constData() + n, static_cast<size_t>(data.size() - n));
        // If 60 of 100 bytes went out and the second try takes 10 of the other 40, there is no
        // errno to report, so EIO stands in.
        failure = more < 0 ? errno : EIO;
        if (more == data.size() - n)
            return true;
        n = -1;
    }
    if (n < 0) {
        // The cut relies on nobody else having appended since start was taken, which is what
        // lock() is for.
        if (start >= 0 && ::ftruncate(m_fd, start) != 0)
            error = QStringLiteral("%1 (and the part written could not be cut off: %2)")
                        .arg(reason(failure), QString::fromLocal8Bit(std::strerror(errno)));
        else
            error = reason(failure);
        return false;
    }
    return true;
}

bool AppendFile::sync(QString &error, bool withFolder)
{
    if (m_fd < 0 || !m_regular)
        return true;
    if (::fsync(m_fd) != 0) {
        error = reason(errno);
        return false;
    }
    if (m_created && withFolder && !syncFolderOf(m_path, error))
        return false;
    // With withFolder false the mark stays, so a later sync() still knows that the folder entry is
    // owed.
    m_created = m_created && !withFolder;
    return true;
}

bool AppendFile::syncFolderOf(const QString &path, QString &error)
{
    if (syncFolder(path))
        return true;
    error = QStringLiteral("%1: %2").arg(QFileInfo(path).absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}
