// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

struct gaicb;

// One name looked up off the event loop (the C library's asynchronous
// lookup, asked whether it is done every few milliseconds), so that a slow
// resolver never holds up a poll step; without Qt Network, which the
// command-line tool would otherwise load only for this.
class HostLookup : public QObject
{
    Q_OBJECT

public:
    // The address found (IPv4 first), or the reason in error.
    using Done = std::function<void(const QString &address, const QString &error)>;

    explicit HostLookup(QObject *parent = nullptr);
    ~HostLookup() override;

    // A lookup still running is abandoned first.
    void start(const QString &host, Done done);
    void abort();
    bool isRunning() const { return m_request != nullptr; }

    // An IPv4 or IPv6 address in text, which needs no lookup.
    static bool isAddress(const QString &host);

private:
    void check();

    gaicb *m_request = nullptr;
    QTimer m_poll;
    Done m_done;
};
