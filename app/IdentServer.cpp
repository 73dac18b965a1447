#include "app/IdentServer.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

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
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty())
        directory = QDir::tempPath();
    return directory + QStringLiteral("/qelvo.ident");
}

bool IdentServer::listen()
{
    const QString path = socketPath();
    // Asked before listening: with owner-only access Qt moves its socket
    // into place over any file of that name, a live instance's included.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200))
        return false;
    // Left behind by an instance that did not end cleanly.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

bool IdentServer::isListening() const
{
    return m_server->isListening();
}

void IdentServer::answerPending()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        std::uint8_t bytes[4];
        qToBigEndian(m_answer(), bytes);
        client->write(reinterpret_cast<const char *>(bytes), sizeof bytes);
        client->flush();
        client->disconnectFromServer();
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
}

bool IdentServer::query(std::uint32_t &identification, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray reply;
    while (reply.size() < 4 && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    if (reply.size() < 4)
        return false;
    identification = qFromBigEndian<std::uint32_t>(reply.constData());
    return true;
}
