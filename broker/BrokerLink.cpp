// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerLink.h"

#include "broker/BrokerLogging.h"
#include "broker/BrokerModule.h"
#include "broker/BrokerTopics.h"
#include "broker/HostLookup.h"
#include "broker/JournalRows.h"
#include "session/CalibrationJournal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>

namespace {
constexpr int KEEPALIVE_S = 30;
constexpr int MISC_MS = 1000;
constexpr int STOP_WAIT_MS = 1000;
// The most of the journal read at a time, while catching up.
constexpr qint64 READ_BYTES = 64 * 1024;
} // namespace

BrokerLink::BrokerLink(const BrokerSettings &settings, const QString &journalPath, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_realJournal(journalPath)
    , m_journalPath(journalPath)
    , m_cursor(journalPath)
    , m_lookup(std::make_unique<HostLookup>())
{
    m_misc.setInterval(MISC_MS);
    m_misc.callOnTimeout(this, &BrokerLink::onMisc);
    m_retry.setSingleShot(true);
    m_retry.callOnTimeout(this, &BrokerLink::resolve);
    m_connackWait.setSingleShot(true);
    m_connackWait.setInterval(CONNACK_WAIT_MS);
    m_connackWait.callOnTimeout(this, [this] {
        failed(Fault::Down, QStringLiteral("it accepted the connection but did not answer"));
    });
}

BrokerLink::~BrokerLink()
{
    drop();
    storeCursor();
}

void BrokerLink::setPort(const QString &port)
{
    if (port == m_port)
        return;
    const QString before = m_port;
    m_port = port;
    // The last will names the port: a new one needs a new connection.
    if (m_state == State::Connected || m_state == State::Connecting) {
        if (m_state == State::Connected && !before.isEmpty())
            publish(BrokerTopics::ONLINE, BrokerTopics::onlinePayload(false), 1, true, nullptr, before);
        m_client->disconnect();
        drop();
        resolve();
    }
}

void BrokerLink::setSimulated(bool simulated)
{
    if (simulated == m_simulated)
        return;
    m_simulated = simulated;
    storeCursor();
    m_journalPath = simulated ? CalibrationJournal::simulatedPath(m_realJournal) : m_realJournal;
    m_cursor = JournalCursor(m_journalPath);
    // What is in flight was the other journal's: it goes again with it.
    m_flights.clear();
    m_header.clear();
    m_cursorLine.clear();
    m_cursorOwed = false;
    m_acknowledged = m_sent = m_started ? m_cursor.load() : 0;
}

void BrokerLink::start()
{
    if (m_started)
        return;
    m_started = true;
    QString error;
    m_client = BrokerModule::Create(error);
    if (!m_client) {
        qCWarning(lcBroker).noquote() << QStringLiteral("no broker client: %1; the tool runs without the broker").arg(error);
        return;
    }
    if (m_settings.tls && !m_client->useTls(m_settings, error)) {
        m_client.reset();
        qCWarning(lcBroker).noquote() << QStringLiteral("%1; the tool runs without the broker").arg(error);
        return;
    }
    m_acknowledged = m_sent = m_cursor.load();
    m_misc.start();
    resolve();
}

void BrokerLink::stop()
{
    // The rows of the last moments go with online=false.
    publishRows();
    m_started = false;
    m_retry.stop();
    m_misc.stop();
    m_lookup->abort();
    if (m_state == State::Connected) {
        int mid = 0;
        // online=false, waited for with the rows still in flight.
        if (publish(BrokerTopics::ONLINE, BrokerTopics::onlinePayload(false), 1, true, &mid))
            m_flights.append({mid, -1, {}});
        QElapsedTimer waited;
        waited.start();
        while (m_open && !m_flights.isEmpty() && waited.elapsed() < STOP_WAIT_MS) {
            if (!m_client->loop(50).ok || m_pendingDisconnect)
                break;
        }
        if (m_open) {
            m_client->disconnect();
            m_client->loopWrite();
        }
    }
    drop();
    storeCursor();
    m_state = State::Idle;
}

void BrokerLink::resolve()
{
    if (!m_started)
        return;
    m_state = State::Resolving;
    // An address needs no lookup; a name is looked up off the event loop,
    // as the client library's own lookup would block it.
    if (HostLookup::isAddress(m_settings.host)) {
        connectTo(m_settings.host);
        return;
    }
    m_lookup->start(m_settings.host, [this](const QString &address, const QString &error) {
        if (!m_started || m_state != State::Resolving)
            return;
        if (address.isEmpty())
            failed(Fault::Dns, error);
        else
            connectTo(address);
    });
}

void BrokerLink::connectTo(const QString &address)
{
    drop();
    m_lastLibraryError.clear();
    BrokerClient::Callbacks callbacks;
    callbacks.connected = [this](int rc) { m_pendingConnack = rc; };
    callbacks.disconnected = [this] { onDisconnect(0); };
    callbacks.published = [this](int mid) { onPublished(mid); };
    callbacks.libraryError = [this](const QString &text) { m_lastLibraryError = text; };
    QString error;
    if (!m_client->open(callbacks, error)) {
        failed(Fault::Setup, QStringLiteral("cannot make a client: %1").arg(error));
        return;
    }
    m_open = true;
    m_client->setWill(topic(m_port, BrokerTopics::ONLINE).toUtf8(), BrokerTopics::onlinePayload(false), 1, true);
    if (!m_settings.user.isEmpty()) {
        const QByteArray password = m_settings.password.toUtf8();
        m_client->setCredentials(m_settings.user.toUtf8(),
                                 m_settings.passwordFile.isEmpty() ? nullptr : password.constData());
    }
    const BrokerClient::Outcome connecting = m_client->connectTo(address.toLatin1(), m_settings.port, KEEPALIVE_S);
    if (!connecting.ok) {
        // On a quick local link the handshake may already run, and fail,
        // inside the connect call itself.
        if (connecting.tls)
            failed(Fault::Tls, m_lastLibraryError.isEmpty() ? connecting.text : m_lastLibraryError);
        else
            failed(Fault::Down, connecting.text);
        return;
    }
    m_state = State::Connecting;
    const int socket = m_client->socket();
    m_read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_read.get(), &QSocketNotifier::activated, this, &BrokerLink::onReadable);
    m_write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_write.get(), &QSocketNotifier::activated, this, &BrokerLink::onWritable);
    m_connackWait.start();
    updateNotifiers();
}

void BrokerLink::drop()
{
    m_read.reset();
    m_write.reset();
    m_connackWait.stop();
    if (m_open) {
        m_client->close();
        m_open = false;
    }
    m_pendingConnack = -1;
    m_pendingDisconnect = false;
    // What was not acknowledged goes again on the next connection.
    m_flights.clear();
    m_sent = m_acknowledged;
}

void BrokerLink::failed(Fault fault, const QString &reason)
{
    const bool wasConnected = m_state == State::Connected;
    drop();
    if (!m_started)
        return;
    const Fault kind = fault == Fault::Down && m_fault == Fault::Lost ? Fault::Lost : fault;
    if (kind != m_fault) {
        const QString url = m_settings.url();
        QString line;
        switch (kind) {
        case Fault::Dns:
            line = QStringLiteral("cannot look up the broker %1: %2").arg(m_settings.host, reason);
            break;
        case Fault::Down:
            line = QStringLiteral("cannot reach the broker at %1: %2").arg(url, reason);
            break;
        case Fault::Lost:
            line = QStringLiteral("lost the broker at %1: %2").arg(url, reason);
            break;
        case Fault::Credentials:
            line = QStringLiteral("the broker at %1 refused the user name or password").arg(url);
            break;
        case Fault::Refused:
            line = QStringLiteral("the broker at %1 refused the connection: %2").arg(url, reason);
            break;
        case Fault::Tls:
            line = QStringLiteral("TLS with the broker at %1 failed: %2").arg(url, reason);
            break;
        case Fault::Setup:
        case Fault::None:
            line = QStringLiteral("cannot connect to the broker at %1: %2").arg(url, reason);
            break;
        }
        qCWarning(lcBroker).noquote() << line + QStringLiteral("; publishing waits for it");
        m_fault = kind;
    }
    if (wasConnected)
        m_retryMs = FIRST_RETRY_MS;
    m_state = State::Waiting;
    m_retry.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, LAST_RETRY_MS);
}

void BrokerLink::updateNotifiers()
{
    if (m_write && m_open)
        m_write->setEnabled(m_client->wantWrite());
}

void BrokerLink::loopFailed(const BrokerClient::Outcome &outcome)
{
    if (m_pendingConnack >= 0 && m_state == State::Connecting) {
        onConnack(m_pendingConnack);
        if (m_state != State::Connected)
            return;
    }
    if (m_state == State::Connecting && outcome.tls) {
        failed(Fault::Tls, m_lastLibraryError.isEmpty() ? outcome.text : m_lastLibraryError);
        return;
    }
    const QString reason = outcome.ok ? QStringLiteral("the connection closed") : outcome.text;
    failed(m_state == State::Connected ? Fault::Lost : Fault::Down, reason);
}

void BrokerLink::onReadable()
{
    if (!m_open)
        return;
    const BrokerClient::Outcome outcome = m_client->loopRead();
    if (!outcome.ok || m_pendingDisconnect) {
        loopFailed(outcome);
        return;
    }
    if (m_pendingConnack >= 0) {
        const int connack = m_pendingConnack;
        m_pendingConnack = -1;
        onConnack(connack);
    }
    updateNotifiers();
}

void BrokerLink::onWritable()
{
    if (!m_open)
        return;
    const BrokerClient::Outcome outcome = m_client->loopWrite();
    if (!outcome.ok || m_pendingDisconnect) {
        loopFailed(outcome);
        return;
    }
    updateNotifiers();
}

void BrokerLink::onMisc()
{
    if (m_open && m_state != State::Waiting) {
        const BrokerClient::Outcome outcome = m_client->loopMisc();
        if (!outcome.ok || m_pendingDisconnect) {
            loopFailed(outcome);
            return;
        }
        updateNotifiers();
    }
    // A front end that says when a step is over gets the cursor's fsync
    // then; any other once a second.
    if (!m_stepDriven)
        storeCursor();
    publishRows();
}

void BrokerLink::onConnack(int rc)
{
    if (rc != 0) {
        // 4: bad user name or password, 5: not authorised.
        if (rc == 4 || rc == 5)
            failed(Fault::Credentials, QString());
        else
            failed(Fault::Refused, m_client->connackText(rc));
        return;
    }
    m_connackWait.stop();
    m_state = State::Connected;
    m_retryMs = FIRST_RETRY_MS;
    if (m_fault != Fault::None)
        qCInfo(lcBroker).noquote() << QStringLiteral("connected to the broker at %1 again").arg(m_settings.url());
    m_fault = Fault::None;
    m_everConnected = true;
    publish(BrokerTopics::ONLINE, BrokerTopics::onlinePayload(true), 1, true);
    if (!m_statusContent.isEmpty())
        publish(BrokerTopics::STATUS, BrokerTopics::statusPayload(m_statusContent, QDateTime::currentDateTimeUtc()), 1,
                true);
    publishRows();
    updateNotifiers();
}

void BrokerLink::onDisconnect(int)
{
    m_pendingDisconnect = true;
}

void BrokerLink::onPublished(int mid)
{
    bool moved = false;
    for (Flight &flight : m_flights) {
        if (flight.mid == mid)
            flight.acknowledged = true;
    }
    // In order: a row counts only once every row before it does.
    QByteArray line;
    while (!m_flights.isEmpty() && m_flights.constFirst().acknowledged) {
        const Flight flight = m_flights.takeFirst();
        if (flight.end < 0)
            continue; // not a journal row
        m_acknowledged = flight.end;
        line = flight.line;
        moved = true;
    }
    if (!moved)
        return;
    m_cursorLine = line;
    m_cursorOwed = true;
    publishRows();
}

void BrokerLink::storeCursor()
{
    if (!m_cursorOwed)
        return;
    m_cursorOwed = false;
    QString error;
    const bool stored = m_cursor.store(m_acknowledged, m_cursorLine, error);
    // One line when the cursor starts failing, none while it goes on.
    if (!stored && m_cursorFailure.isEmpty())
        qCWarning(lcBroker).noquote() << error;
    m_cursorFailure = stored ? QString() : error;
}

void BrokerLink::publishRows()
{
    if (!m_started || m_state != State::Connected || !m_open)
        return;
    const qsizetype rowsInFlight = std::count_if(m_flights.cbegin(), m_flights.cend(), [](const Flight &f) { return f.end >= 0; });
    if (rowsInFlight >= ROWS_IN_FLIGHT)
        return;
    QFile journal(m_journalPath);
    if (!journal.open(QIODevice::ReadOnly))
        return;
    const qint64 size = journal.size();
    // A journal shorter than the cursor is another one: all of it goes.
    if (size < m_acknowledged || size < m_sent) {
        m_acknowledged = m_sent = 0;
        m_flights.clear();
    }
    if (m_header.isEmpty() || m_sent == 0) {
        const QList<JournalRow> first = JournalRows::parse(journal.readLine(READ_BYTES), 0);
        if (first.isEmpty())
            return;
        m_header = first.constFirst().fields;
        if (m_sent == 0)
            m_acknowledged = m_sent = first.constFirst().end;
    }
    if (m_sent >= size || !journal.seek(m_sent))
        return;
    const QList<JournalRow> rows = JournalRows::parse(journal.read(READ_BYTES), m_sent);
    const qsizetype portColumn = m_header.indexOf(QStringLiteral("port"));
    qsizetype free = ROWS_IN_FLIGHT - rowsInFlight;
    for (const JournalRow &row : rows) {
        if (free-- <= 0)
            break;
        const QString port = portColumn >= 0 && portColumn < row.fields.size() && !row.fields[portColumn].isEmpty()
            ? row.fields[portColumn]
            : m_port;
        int mid = 0;
        const QByteArray payload = BrokerTopics::calibrationPayload(m_header, row.fields, row.line, m_simulated);
        if (!publish(BrokerTopics::CALIBRATIONS, payload, 1, false, &mid, port))
            return;
        m_flights.append({mid, row.end, row.line});
        m_sent = row.end;
    }
    updateNotifiers();
}

void BrokerLink::measurementDecoded(const Measurement &measurement)
{
    // Dropped while away: a reading is only worth its moment.
    if (m_state == State::Connected)
        publish(BrokerTopics::READINGS,
                BrokerTopics::readingsPayload(measurement, QDateTime::currentDateTimeUtc(), m_simulated), 0, false);
}

void BrokerLink::statusDecoded(const StatusResult &status)
{
    QByteArray content = BrokerTopics::statusContent(status, m_simulated);
    if (content == m_statusContent)
        return;
    m_statusContent = std::move(content);
    // Owed while away: the latest goes on connecting.
    if (m_state == State::Connected)
        publish(BrokerTopics::STATUS, BrokerTopics::statusPayload(m_statusContent, QDateTime::currentDateTimeUtc()), 1,
                true);
}

void BrokerLink::journalWritten()
{
    m_stepDriven = true;
    storeCursor();
    publishRows();
}

QString BrokerLink::topic(const QString &port, const QString &leaf) const
{
    return BrokerTopics::topic(m_settings.prefix, m_settings.station, port.isEmpty() ? QStringLiteral("-") : port, leaf);
}

bool BrokerLink::publish(const QString &leaf, const QByteArray &payload, int qos, bool retain, int *mid,
                         const QString &port)
{
    if (!m_open)
        return false;
    const QByteArray name = topic(port.isEmpty() ? m_port : port, leaf).toUtf8();
    int id = 0;
    const BrokerClient::Outcome outcome = m_client->publish(name, payload, qos, retain, &id);
    if (mid)
        *mid = id;
    if (!outcome.ok) {
        qCDebug(lcBroker).noquote() << QStringLiteral("cannot publish to %1: %2").arg(QString::fromUtf8(name), outcome.text);
        return false;
    }
    updateNotifiers();
    return true;
}
