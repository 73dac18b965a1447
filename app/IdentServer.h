// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QSocketNotifier;

// Answers who this window is over a user-private local socket: each
// connection receives the 4-byte identification, most significant byte
// first, and is closed. On the C library's sockets, as the checks of the
// folder and the peer are: Qt's local server would bring its whole network
// library into every run for these four bytes.
class IdentServer : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<std::uint32_t()>;

    explicit IdentServer(Answer answer, QObject *parent = nullptr);
    ~IdentServer() override;

    // False when another live instance already answers on the socket; its
    // socket is then left alone. Also false, with one line on standard
    // error, when the folder is not this user's alone, or when the name is
    // taken by anything but a dead socket of this user's: nothing is removed
    // then.
    bool listen();
    bool isListening() const;

    // In the user's runtime directory; empty when there is none.
    static QString socketPath();
    // What a client program does: connects, reads four bytes, and trusts
    // them only from a listener of this user's.
    static bool query(std::uint32_t &identification, int timeoutMs = 1000);

private:
    void answerPending();
    void close();

    Answer m_answer;
    int m_fd = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
};
