// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "broker/BrokerClient.h"

// Declares a client that owns one library handle and, where TLS is used, one OpenSSL context. The
// two library types are only declared here, so that includers need neither library's headers. The
// context outlasts the handle: close() drops the handle alone, and the next open() gives the same
// context to a new one.
struct mosquitto;
typedef struct ssl_ctx_st SSL_CTX;

// BrokerClient over libmosquitto and OpenSSL: all of the link
// that touches them, built into the qelvo-broker module.
class MosquittoClient final : public BrokerClient
{
public:
    MosquittoClient();
    ~MosquittoClient() override;

    bool useTls(const BrokerSettings &settings, QString &error) override;
    bool open(const Callbacks &callbacks, Protocol protocol, QString &error) override;
    void setWill(const QByteArray &topic, const QByteArray &payload, int qos, bool retain) override;
    void setCredentials(const QByteArray &user, const char *password) override;
    Outcome connectTo(const QByteArray &address, int port, int keepAliveSeconds) override;
    void close() override;

    int socket() const override;
    QString connectionFailure() const override;
    bool wantWrite() const override;
    Outcome loopRead() override;
    Outcome loopWrite() override;
    Outcome loopMisc() override;
    Outcome loop(int timeoutMs) override;
    Outcome publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain, int *mid) override;
    void disconnect() override;

    QString reasonText(int code) const override;

private:
    Outcome outcome(int rc) const;

    // Static because the library takes plain C function pointers; self carries the object back.
    static void connectCallback(mosquitto *, void *self, int rc, int flags, const struct mqtt5__property *);
    static void disconnectCallback(mosquitto *, void *self, int rc);
    static void publishCallback(mosquitto *, void *self, int mid, int reason, const struct mqtt5__property *);
    static void logCallback(mosquitto *, void *self, int level, const char *text);

    // Null before open() and after close(); socket() and wantWrite() check for that.
    mosquitto *m_mosq = nullptr;
    SSL_CTX *m_tls = nullptr;
    Callbacks m_callbacks;
    // Set by open() and read by reasonText(), so codes are worded for the protocol last opened.
    Protocol m_protocol = Protocol::V5;
};
