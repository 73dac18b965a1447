// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/IdentServer.h"

#include "session/ReleaseOnExit.h"
#include "session/RuntimeFolder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// qelvo.socket: the identification socket.
Q_LOGGING_CATEGORY(lcSocket, "qelvo.socket", QtInfoMsg)

void refuse(const QString &why)
{
    qCWarning(lcSocket).noquote() << QStringLiteral("no identification socket: %1").arg(why);
}

// The listener at the other end of a connected socket runs as this user.
bool peerIsThisUser(int descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, so the peer cannot claim another user's id; a failed
    // or short answer counts as another user.
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && size == sizeof credentials && credentials.uid == ::geteuid();
}

// Reads errno as it stands, so it has to run before any call that may overwrite it.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// False, with errno, where the path does not fit an address.
bool addressOf(const QByteArray &native, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the address keeps a terminating zero, which the clearing above
    // supplies: with a sun_path of 108 bytes, a path of 107 fits and one of 108 is refused.
    if (native.size() >= qsizetype(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    return true;
}

// A socket connected to the listener at that path, or -1 with errno.
int connectTo(const QByteArray &native, int flags = 0)
{
    sockaddr_un address;
    if (!addressOf(native, address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    // One return for two outcomes: -1 when no socket could be made, the connected descriptor
    // otherwise.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    // close() may change errno, and probe() decides from the error connect() left.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Only Dead lets listen() remove the socket file; the other three leave it in place.
enum class Probe { Answered, Foreign, Dead, Failed };

// Who, if anyone, listens on a socket file that is there.
Probe probe(const QByteArray &native)
{
    // Non-blocking, so a listener whose queue is full gives an error, and with it Failed, instead
    // of holding up the start.
    const int fd = connectTo(native, SOCK_NONBLOCK);
    // Refused means a socket file with no listener behind it; ENOENT means the file went away
    // since lstat() saw it. Any other error proves nothing about the owner, so it must not count
    // as Dead.
    if (fd < 0)
        return errno == ECONNREFUSED || errno == ENOENT ? Probe::Dead : Probe::Failed;
    const Probe result = peerIsThisUser(fd) ? Probe::Answered : Probe::Foreign;
    ::close(fd);
    return result;
}

} // namespace

IdentServer::IdentServer(Answer answer, QObject *parent)
    : QObject(parent)
    , m_answer(std::move(answer))
{
}

IdentServer::~IdentServer()
{
    close();
}

QString IdentServer::socketPath()
{
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/qelvo.ident");
}

bool IdentServer::listen()
{
    const QString folder = RuntimeFolder();
    if (folder.isEmpty() || !IsPrivateFolder(folder)) {
        refuse(QStringLiteral("%1 is not a folder of this user's alone")
                   .arg(folder.isEmpty() ? QStringLiteral("the runtime folder") : folder));
        return false;
    }
    const QString path = socketPath();
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat() judges the entry itself: a symbolic link is refused as no socket, wherever it
    // points.
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
            refuse(QStringLiteral("%1 is not a socket of this user's, and is left alone").arg(path));
            return false;
        }
        switch (probe(native)) {
        case Probe::Answered:
            return false; // another instance answers
        case Probe::Foreign:
            refuse(QStringLiteral("%1 is served by another user").arg(path));
            return false;
        case Probe::Failed:
            refuse(QStringLiteral("%1: %2").arg(path, lastError()));
            return false;
        case Probe::Dead:
            break;
        }
        // Left behind by an instance of ours that did not end cleanly.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            refuse(QStringLiteral("%1: %2").arg(path, lastError()));
            return false;
        }
    } else if (errno != ENOENT) {
        refuse(QStringLiteral("%1: %2").arg(path, lastError()));
        return false;
    }
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The folder is this user's alone, so the socket is never reachable
    // by others; its own mode says the same.
    if (fd < 0 || !addressOf(native, address)
        || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // The message is built before the descriptor is closed, while errno still belongs to the
        // call that failed. The path is not unlinked here, since this object has bound nothing to
        // it.
        refuse(QStringLiteral("%1: %2").arg(path, lastError()));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // From here the socket file is this object's; close() needs both members to remove it, so they
    // are set before the next step that can fail.
    m_fd = fd;
    m_path = path;
    ReleaseOnExit(this, [this] { close(); }); // its socket file
    // Until listen() succeeds connections are refused, so the mode is in place before the first
    // client gets through.
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        refuse(QStringLiteral("%1: %2").arg(path, lastError()));
        close();
        return false;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &IdentServer::answerPending);
    return true;
}

bool IdentServer::isListening() const
{
    // The notifier is created last in listen() and deleted first in close(), so it stands for a
    // fully working socket.
    return m_notifier != nullptr;
}

void IdentServer::close()
{
    // The notifier goes before the descriptor it watches. A repeated call, as from the destructor
    // after an earlier close, stops at the check below and unlinks nothing.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
    ForgetOnExit(this);
}

void IdentServer::answerPending()
{
    // One activation may stand for several waiting clients; the listening socket is non-blocking,
    // so accept4() fails once the queue is empty and ends the loop.
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        // Four bytes always fit a new connection's buffer; a client gone
        // already gets nothing and raises no signal.
        std::uint8_t bytes[4];
        // The answer is asked for anew for each client; 0x51454C56 goes out as 51 45 4C 56.
        qToBigEndian(m_answer(), bytes);
        [[maybe_unused]] const ssize_t sent = ::send(client, bytes, sizeof bytes, MSG_NOSIGNAL);
        ::close(client);
    }
}

bool IdentServer::query(std::uint32_t &identification, int timeoutMs)
{
    const QString path = socketPath();
    // This connect blocks; timeoutMs limits each wait for data below.
    const int fd = path.isEmpty() ? -1 : connectTo(QFile::encodeName(path));
    if (fd < 0)
        return false;
    std::uint8_t reply[4];
    std::size_t got = 0;
    pollfd ready{fd, POLLIN, 0};
    // Four bytes from another user's listener are not trusted.
    const bool trusted = peerIsThisUser(fd);
    // A stream may deliver the reply in pieces, say one byte and then three, so reading goes on
    // until four are there, a wait times out or the peer closes.
    while (trusted && got < sizeof reply && ::poll(&ready, 1, timeoutMs) == 1) {
        const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got < sizeof reply)
        return false;
    // Written only on success; on every false return the caller's value is unchanged.
    identification = qFromBigEndian<std::uint32_t>(reply);
    return true;
}
