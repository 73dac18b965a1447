// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/IdentServer.h"

#include "session/Logging.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void refuse(const QString &why)
{
    qCWarning(lcSocket).noquote() << QStringLiteral("no identification socket: %1").arg(why);
}

// Only this user may create, replace or listen on names in it, so what is
// found there is this user's doing.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The listener at the other end of a connected socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && size == sizeof credentials && credentials.uid == ::geteuid();
}

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
} // namespace

IdentServer::IdentServer(Answer answer, QObject *parent)
    : QObject(parent)
    , m_answer(std::move(answer))
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &IdentServer::answerPending);
}

IdentServer::~IdentServer() = default;

QString IdentServer::socketPath()
{
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/qelvo.ident");
}

bool IdentServer::listen()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty() || !isPrivateFolder(folder)) {
        refuse(QStringLiteral("%1 is not a folder of this user's alone")
                   .arg(folder.isEmpty() ? QStringLiteral("the runtime folder") : folder));
        return false;
    }
    const QString path = socketPath();
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid()) {
            refuse(QStringLiteral("%1 is not a socket of this user's, and is left alone").arg(path));
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            if (peerIsThisUser(probe.socketDescriptor()))
                return false; // another instance answers
            refuse(QStringLiteral("%1 is served by another user").arg(path));
            return false;
        }
        const QLocalSocket::LocalSocketError error = probe.error();
        if (error != QLocalSocket::ConnectionRefusedError && error != QLocalSocket::ServerNotFoundError) {
            refuse(QStringLiteral("%1: %2").arg(path, probe.errorString()));
            return false;
        }
        // Left behind by an instance of ours that did not end cleanly.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            refuse(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    } else if (errno != ENOENT) {
        refuse(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!m_server->listen(path)) {
        refuse(QStringLiteral("%1: %2").arg(path, m_server->errorString()));
        return false;
    }
    return true;
}

bool IdentServer::isListening() const
{
    return m_server->isListening();
}

void IdentServer::answerPending()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        // Before disconnecting: disconnectFromServer() may emit
        // disconnected() at once.
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        std::uint8_t bytes[4];
        qToBigEndian(m_answer(), bytes);
        client->write(reinterpret_cast<const char *>(bytes), sizeof bytes);
        client->flush();
        client->disconnectFromServer();
    }
}

bool IdentServer::query(std::uint32_t &identification, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(socket.socketDescriptor()))
        return false;
    QByteArray reply;
    while (reply.size() < 4 && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    if (reply.size() < 4)
        return false;
    identification = qFromBigEndian<std::uint32_t>(reply.constData());
    return true;
}
