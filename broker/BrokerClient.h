// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct BrokerSettings;

// The MQTT client as BrokerLink drives it: a connection made without
// waiting, a socket for the event loop's notifiers, and loop calls for
// reading, writing and the keep-alive. The client library and TLS live in
// a module of their own (qelvo-broker), loaded by BrokerModule only when a
// broker is set, so that a run without one maps neither.
class BrokerClient
{
public:
    // What a call came to; text is the reason where it failed.
    struct Outcome
    {
        bool ok = true;
        bool tls = false; // a TLS failure (a handshake, a certificate)
        QString text;
    };
    // Called from inside the loop calls, never later.
    struct Callbacks
    {
        std::function<void(int code)> connected; // the CONNACK's reason code
        std::function<void()> disconnected;
        // Acknowledged (QoS 1) or sent (QoS 0); a reason of 0x80 or more is
        // the broker's refusal, which only MQTT 5 can say.
        std::function<void(int mid, int reason)> published;
        std::function<void(const QString &text)> libraryError;
    };

    // MQTT 5 unless the broker refused it; 3.1.1 acknowledges a refused
    // publish as taken.
    enum class Protocol { V5, V311 };

    virtual ~BrokerClient() = default;

    // The TLS context of mqtts:// from the settings (CA file or the
    // system's store, client certificate and key, the broker's name to
    // check), used by every connection after it; false with the reason.
    virtual bool useTls(const BrokerSettings &settings, QString &error) = 0;

    // A fresh connection's state, dropping any before; the callbacks stay
    // set for the rest of the client's life.
    virtual bool open(const Callbacks &callbacks, Protocol protocol, QString &error) = 0;
    virtual void setWill(const QByteArray &topic, const QByteArray &payload, int qos, bool retain) = 0;
    // A null password sends the user name alone.
    virtual void setCredentials(const QByteArray &user, const char *password) = 0;
    // Connects to an address without waiting for the broker's answer.
    virtual Outcome connectTo(const QByteArray &address, int port, int keepAliveSeconds) = 0;
    virtual void close() = 0;

    virtual int socket() const = 0;
    // Why the connection being made has already failed; empty while it may
    // still be made. For TLS, whose handshake the library starts at once
    // and whose failed start it takes for a connection still under way.
    virtual QString connectionFailure() const = 0;
    virtual bool wantWrite() const = 0;
    virtual Outcome loopRead() = 0;
    virtual Outcome loopWrite() = 0;
    virtual Outcome loopMisc() = 0;
    // Reads and writes for at most timeoutMs: for the wait on a stop.
    virtual Outcome loop(int timeoutMs) = 0;
    virtual Outcome publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain, int *mid) = 0;
    virtual void disconnect() = 0;

    // The words for a CONNACK's or PUBACK's reason code.
    virtual QString reasonText(int code) const = 0;
};
