// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/MosquittoClient.h"

#include "broker/BrokerTls.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Wraps one libmosquitto handle, turning its return codes into Outcome values and its C callbacks
// into calls on the caller's Callbacks. The order is useTls() where TLS is wanted, open(), which
// makes the handle, then setWill() and setCredentials(), then connectTo(). From there the caller
// drives the traffic, through loop() or through loopRead(), loopWrite() and loopMisc(). A failed
// call is reported by its return value; the broker's answers arrive in the callbacks.
void initLibrary()
{
    // The static local is initialised once, even if two threads construct their first clients
    // together, so later clients skip the library's set-up.
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

MosquittoClient::MosquittoClient()
{
    initLibrary();
}

MosquittoClient::~MosquittoClient()
{
    // The handle goes before the context that open() may have given it.
    close();
    if (m_tls)
        BrokerTls::freeContext(m_tls);
}

bool MosquittoClient::useTls(const BrokerSettings &settings, QString &error)
{
    if (m_tls)
        BrokerTls::freeContext(m_tls);
    m_tls = BrokerTls::makeContext(settings, error);
    // After false, m_tls is null, which open() takes as a connection without TLS: the caller must
    // not go on to open() then.
    return m_tls != nullptr;
}

bool MosquittoClient::open(const Callbacks &callbacks, Protocol protocol, QString &error)
{
    close();
    m_callbacks = callbacks;
    m_protocol = protocol;
    // A null id makes the library generate one, which it allows only with a clean session (true).
    // The last argument comes back as self in the static callbacks, so this object must stay at
    // its address while the handle lives.
    m_mosq = mosquitto_new(nullptr, true, this);
    if (!m_mosq) {
        error = errnoText();
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION,
                         protocol == Protocol::V5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_v5_callback_set(m_mosq, &MosquittoClient::connectCallback);
    mosquitto_disconnect_callback_set(m_mosq, &MosquittoClient::disconnectCallback);
    mosquitto_publish_v5_callback_set(m_mosq, &MosquittoClient::publishCallback);
    mosquitto_log_callback_set(m_mosq, &MosquittoClient::logCallback);
    if (m_tls) {
        // Taken as it is: the library's defaults would want a CA of its own.
        mosquitto_int_option(m_mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        mosquitto_void_option(m_mosq, MOSQ_OPT_SSL_CTX, m_tls);
        // The name is checked by the context against the broker's name;
        // the library would check it against the address.
        mosquitto_tls_insecure_set(m_mosq, true);
    }
    return true;
}

void MosquittoClient::setWill(const QByteArray &topic, const QByteArray &payload, int qos, bool retain)
{
    // Needs the handle from open() and must precede connectTo(), because the will travels in the
    // CONNECT packet.
    mosquitto_will_set(m_mosq, topic.constData(), static_cast<int>(payload.size()), payload.constData(), qos, retain);
}

void MosquittoClient::setCredentials(const QByteArray &user, const char *password)
{
    mosquitto_username_pw_set(m_mosq, user.constData(), password);
}

BrokerClient::Outcome MosquittoClient::connectTo(const QByteArray &address, int port, int keepAliveSeconds)
{
    return outcome(mosquitto_connect_async(m_mosq, address.constData(), port, keepAliveSeconds));
}

void MosquittoClient::close()
{
    if (m_mosq) {
        // Sends no DISCONNECT, so a broker that still has the connection treats it as lost and
        // publishes the will; disconnect() is the orderly way out.
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
}

int MosquittoClient::socket() const
{
    return m_mosq ? mosquitto_socket(m_mosq) : -1;
}

QString MosquittoClient::connectionFailure() const
{
    // With no handle or no socket this is -1, and the result is an empty text, as it is for a
    // socket in another state than closed.
    const int fd = socket();
    tcp_info info{};
    socklen_t size = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state != TCP_CLOSE)
        return {};
    // A connection refused leaves the socket closed; the library's first
    // write took the error, unless the socket still holds it.
    int error = 0;
    // The first getsockopt set size to the length of the TCP info it wrote, so it has to be set
    // again for the int.
    size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0)
        error = ECONNREFUSED;
    return QString::fromLocal8Bit(std::strerror(error));
}

bool MosquittoClient::wantWrite() const
{
    return m_mosq && mosquitto_want_write(m_mosq);
}

BrokerClient::Outcome MosquittoClient::loopRead()
{
    // The 100 is the library's packet count, not a timeout.
    return outcome(mosquitto_loop_read(m_mosq, 100));
}

BrokerClient::Outcome MosquittoClient::loopWrite()
{
    return outcome(mosquitto_loop_write(m_mosq, 100));
}

BrokerClient::Outcome MosquittoClient::loopMisc()
{
    return outcome(mosquitto_loop_misc(m_mosq));
}

BrokerClient::Outcome MosquittoClient::loop(int timeoutMs)
{
    return outcome(mosquitto_loop(m_mosq, timeoutMs, 1));
}

BrokerClient::Outcome MosquittoClient::publish(const QByteArray &topic, const QByteArray &payload, int qos,
                                               bool retain, int *mid)
{
    // The id stored in mid is the one publishCallback() later reports.
    return outcome(mosquitto_publish(m_mosq, mid, topic.constData(), static_cast<int>(payload.size()),
                                     payload.constData(), qos, retain));
}

void MosquittoClient::disconnect()
{
    mosquitto_disconnect(m_mosq);
}

QString MosquittoClient::reasonText(int code) const
{
    // The two protocols number their refusals differently: "not authorised" is 5 in MQTT 3.1.1 but
    // 135 in MQTT 5.
    return QString::fromUtf8(m_protocol == Protocol::V5 ? mosquitto_reason_string(code) : mosquitto_connack_string(code));
}

BrokerClient::Outcome MosquittoClient::outcome(int rc) const
{
    if (rc == MOSQ_ERR_SUCCESS)
        return {};
    // errno first: anything after the call may change it.
    const int error = errno;
    Outcome result;
    result.ok = false;
    // EPROTO counts as a TLS failure only when a context is set; without one it stays an ordinary
    // socket error.
    result.tls = rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || (m_tls && rc == MOSQ_ERR_ERRNO && error == EPROTO);
    result.text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(error))
                                       : QString::fromUtf8(mosquitto_strerror(rc));
    return result;
}

void MosquittoClient::connectCallback(mosquitto *, void *self, int rc, int, const mosquitto_property *)
{
    // Runs inside a library call on m_mosq, so the handler must not call close() or open(), which
    // would destroy the handle in use.
    static_cast<MosquittoClient *>(self)->m_callbacks.connected(rc);
}

void MosquittoClient::disconnectCallback(mosquitto *, void *self, int)
{
    static_cast<MosquittoClient *>(self)->m_callbacks.disconnected();
}

void MosquittoClient::publishCallback(mosquitto *, void *self, int mid, int reason, const mosquitto_property *)
{
    static_cast<MosquittoClient *>(self)->m_callbacks.published(mid, reason);
}

void MosquittoClient::logCallback(mosquitto *, void *self, int level, const char *text)
{
    // The library's own words on a failure (a TLS error's reason), for the
    // one line the fault costs; its messages hold no password.
    if (level & MOSQ_LOG_ERR)
        static_cast<MosquittoClient *>(self)->m_callbacks.libraryError(QString::fromUtf8(text));
}
