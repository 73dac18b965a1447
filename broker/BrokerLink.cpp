// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerLink.h"

#include "broker/BrokerLogging.h"
#include "broker/BrokerModule.h"
#include "broker/BrokerTopics.h"
#include "broker/HostLookup.h"
#include "broker/JournalRows.h"
#include "session/CalibrationJournal.h"
#include "session/RegularFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>

namespace {
// Handed to the client in connectTo(). Traffic that falls due without the socket stirring is seen
// to by loopMisc(), which onMisc() calls every MISC_MS.
constexpr int KEEPALIVE_S = 30;
constexpr int MISC_MS = 1000;
constexpr int STOP_WAIT_MS = 1000;
// The journal is read this much at a time, more where a row is longer.
constexpr qint64 READ_BYTES = 64 * 1024;
// Reason codes of MQTT 5 (and the return codes of 3.1.1 before them).
constexpr int REFUSED_FROM = 0x80;
// The 3.1.1 codes lie below 0x80 and the MQTT 5 ones at or above it, so onConnack() can test for
// both sets without asking which protocol was spoken.
constexpr int V311_PROTOCOL_REFUSED = 1;
constexpr int V311_BAD_CREDENTIALS = 4;
constexpr int V311_NOT_AUTHORISED = 5;
constexpr int PROTOCOL_REFUSED = 0x84;
constexpr int BAD_CREDENTIALS = 0x86;
constexpr int NOT_AUTHORISED = 0x87;
} // namespace

// Only wires the timers: nothing is read, loaded or connected before start(). The cursor begins on
// the real journal, matching m_simulated being false.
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
    m_rowRetry.setSingleShot(true);
    m_rowRetry.callOnTimeout(this, &BrokerLink::publishRows);
    // The wait starts in connectTo() and so covers the whole way to the CONNACK, not only the
    // broker's answer. drop() stops it when an attempt ends, onConnack() when it succeeds.
    m_connackWait.callOnTimeout(this, [this] {
        failed(Fault::Down, QStringLiteral("it accepted the connection but did not answer"));
    });
}

// After a stop() both calls find nothing to do. Without one, drop() closes the connection while
// m_client still exists, and the cursor keeps what was acknowledged, as drop() leaves
// m_acknowledged alone.
BrokerLink::~BrokerLink()
{
    drop();
    storeCursor();
}

// Only a connection made or being made has to be replaced. While resolving or waiting, the new
// port is enough, since connectTo() reads m_port when it sets the will.
void BrokerLink::setPort(const QString &port)
{
    if (port == m_port)
        return;
    const QString before = m_port;
    m_port = port;
    // The last will names the port: a new one needs a new connection.
    if (m_state == State::Connected || m_state == State::Connecting) {
        // After a clean disconnect the broker discards the will, so the retained online=true of
        // the old port has to be replaced by hand. The old name is passed because m_port is
        // already the new one; an empty one would be taken by publish() for m_port, hence the
        // check.
        if (m_state == State::Connected && !before.isEmpty())
            publish(BrokerTopics::ONLINE, BrokerTopics::onlinePayload(false), 1, true, nullptr, before);
        // Has to come before drop(), which closes the connection. A disconnect reported from
        // inside this call only sets m_pendingDisconnect, and drop() clears that again.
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
    // Has to run before m_cursor and m_acknowledged change: what is owed is an offset in the old
    // journal, and storing it later would put it in the other journal's cursor.
    storeCursor();
    m_journalPath = simulated ? CalibrationJournal::simulatedPath(m_realJournal) : m_realJournal;
    m_cursor = JournalCursor(m_journalPath);
    // What is in flight was the other journal's: it goes again with it.
    m_flights.clear();
    // Header, offsets and failures said all describe one file. An empty header makes publishRows()
    // read the new journal's first line. Late acknowledgements of the old rows find no flight in
    // onPublished() and move nothing.
    m_header.clear();
    m_cursorLine.clear();
    m_cursorOwed = false;
    m_journalFailure.clear();
    m_skippedTo = 0;
    m_acknowledged = m_sent = 0;
    // Before start() there is no need to load: start() does it for whichever journal is set by
    // then.
    if (m_started)
        loadCursor();
}

// Both offsets start equal, as nothing is in flight yet. Keeping the error in m_cursorFailure also
// stops storeCursor() from logging a second line for a cursor that already failed here.
void BrokerLink::loadCursor()
{
    QString error;
    m_acknowledged = m_sent = m_cursor.load(error);
    // Said once: a cursor that cannot be read is not written either.
    if (!error.isEmpty())
        qCWarning(lcBroker).noquote() << error;
    m_cursorFailure = error;
}

// On each early return m_state stays Idle and no timer runs, so publishRows(),
// measurementDecoded() and setPort() turn back at their state checks and the rest of the tool can
// call them as usual. m_started stays true, so a second start() does nothing until stop() is
// called.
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
    // The TLS library opens these by name, as they are: a FIFO there would
    // hold the tool.
    for (const QString &path : {m_settings.caFile, m_settings.certificateFile, m_settings.keyFile}) {
        if (m_settings.tls && !path.isEmpty() && !RegularFile::check(path, error)) {
            m_client.reset();
            qCWarning(lcBroker).noquote() << QStringLiteral("cannot use %1; the tool runs without the broker").arg(error);
            return;
        }
    }
    if (m_settings.tls && !m_client->useTls(m_settings, error)) {
        m_client.reset();
        qCWarning(lcBroker).noquote() << QStringLiteral("%1; the tool runs without the broker").arg(error);
        return;
    }
    // Has to precede the first connection: with m_acknowledged still 0 the whole journal would be
    // sent again.
    loadCursor();
    m_misc.start();
    resolve();
}

// Blocks the caller while it waits, driving the client by loop() in place of the notifiers.
// publishRows() has to come before m_started is cleared, as it returns at once without it.
void BrokerLink::stop()
{
    // The rows of the last moments go with online=false.
    publishRows();
    // Cleared before the wait so that nothing new begins during it: onPublished() calls
    // publishRows(), which now sends no further rows, and failed() and resolve() start no new
    // attempt.
    m_started = false;
    m_retry.stop();
    m_misc.stop();
    m_lookup->abort();
    if (m_state == State::Connected) {
        // The end of -1 marks a flight that is no journal row: onPublished() takes it off the list
        // without moving the cursor, and rowsRefused() leaves it in place, so it is still waited
        // for when a row is refused.
        int mid = 0;
        // online=false, waited for with the rows still in flight.
        if (publish(BrokerTopics::ONLINE, BrokerTopics::onlinePayload(false), 1, true, &mid))
            m_flights.append({mid, -1, {}});
        QElapsedTimer waited;
        waited.start();
        const auto unanswered = [this] {
            return std::any_of(m_flights.cbegin(), m_flights.cend(), [](const Flight &f) { return !f.acknowledged; });
        };
        // Waits in slices of up to 50 ms, so that the flights, the time and a disconnect are
        // looked at between them. The callbacks run inside loop() and mark the flights.
        while (m_open && unanswered() && waited.elapsed() < STOP_WAIT_MS) {
            if (!m_client->loop(50).ok || m_pendingDisconnect)
                break;
        }
        // The DISCONNECT tells the broker to discard the will. loopWrite() gives it a chance to go
        // out before drop() closes the connection.
        if (m_open) {
            m_client->disconnect();
            m_client->loopWrite();
        }
    }
    // Rows not acknowledged in time are forgotten here and go again in the next run.
    // m_acknowledged survives drop(), so the store after it saves what the wait brought in.
    drop();
    storeCursor();
    m_state = State::Idle;
}

// Every attempt begins here: from start(), from setPort() and from m_retry. With an address in the
// settings connectTo() runs inside this call, so m_state may already be Connecting or Waiting on
// return.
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
        // The answer comes later, when stop() may have ended the link or the attempt may have
        // moved on; it is then ignored.
        if (!m_started || m_state != State::Resolving)
            return;
        if (address.isEmpty())
            failed(Fault::Dns, error);
        else
            connectTo(address);
    });
}

// Makes one attempt: state, will and credentials first, as MQTT carries them in the CONNECT
// packet, then the connection, then the notifiers. Success here means only that the attempt is
// under way; onConnack() decides it.
void BrokerLink::connectTo(const QString &address)
{
    drop();
    m_lastLibraryError.clear();
    BrokerClient::Callbacks callbacks;
    // The CONNACK and the disconnect are only noted, since acting on them may close the client
    // from inside its own loop call; the code that made the call acts on them once it returns.
    // onPublished() may run in place, as nothing it leads to closes the connection.
    callbacks.connected = [this](int rc) { m_pendingConnack = rc; };
    callbacks.disconnected = [this] { onDisconnect(0); };
    callbacks.published = [this](int mid, int reason) { onPublished(mid, reason); };
    callbacks.libraryError = [this](const QString &text) { m_lastLibraryError = text; };
    QString error;
    if (!m_client->open(callbacks, m_protocol, error)) {
        failed(Fault::Setup, QStringLiteral("cannot make a client: %1").arg(error));
        return;
    }
    m_open = true;
    m_client->setWill(topic(m_port, BrokerTopics::ONLINE).toUtf8(), BrokerTopics::onlinePayload(false), 1, true);
    if (!m_settings.user.isEmpty()) {
        // Held in a named variable because setCredentials() gets a bare pointer into it. Without a
        // password file the pointer is null; with one, even an empty password is sent, as
        // constData() is not null.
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
    if (const QString refused = m_client->connectionFailure(); !refused.isEmpty()) {
        failed(Fault::Down, refused);
        return;
    }
    const int socket = m_client->socket();
    m_read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_read.get(), &QSocketNotifier::activated, this, &BrokerLink::onReadable);
    m_write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_write.get(), &QSocketNotifier::activated, this, &BrokerLink::onWritable);
    m_connackWait.start();
    updateNotifiers();
}

// Ends a connection at once, without a DISCONNECT, and may be called with none open. The notifiers
// go first, so that they do not watch a closed socket. m_state is left as it was: a caller that
// goes on sets it.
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
    // With rows acknowledged up to byte 500 and sent up to 800, sending resumes from 500. The
    // broker may have taken some of those rows already, so a subscriber can see a row twice.
    m_sent = m_acknowledged;
    // The ids of readings in flight belong to the connection just closed and would mean nothing on
    // the next.
    m_readings.clear();
}

// The common end of a failed attempt or a lost link: clears the connection, logs if the kind of
// fault is new, and sets m_retry. After stop() it only clears.
void BrokerLink::failed(Fault fault, const QString &reason)
{
    // Needed below because m_connectedFor runs on after a link is lost: without it, an attempt
    // failing 40 s after the last connection was made would pass for a link that held and would
    // reset the backoff.
    const bool wasConnected = m_state == State::Connected;
    drop();
    if (!m_started)
        return;
    // After a lost link the retries usually fail as Down. Counting them as Lost keeps the kind
    // unchanged, so that one outage gives one line. onConnack() sets m_fault back to None.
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
    // A broker that takes the connection and then fails it at once is
    // tried ever more slowly, as one that cannot be reached.
    if (wasConnected && m_connectedFor.isValid() && m_connectedFor.elapsed() >= HELD_MS)
        m_retryMs = FIRST_RETRY_MS;
    m_state = State::Waiting;
    // The present delay is used, then doubled: 1, 2, 4, 8, 16, 32 s, then 60 s, as 64 s is cut to
    // LAST_RETRY_MS.
    m_retry.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, LAST_RETRY_MS);
}

// A socket is writable nearly all the time, so a write notifier left on with nothing to send would
// wake the event loop without end. It is therefore set again after every loop call and publish
// that may change wantWrite().
void BrokerLink::updateNotifiers()
{
    if (m_write && m_open)
        m_write->setEnabled(m_client->wantWrite());
}

// Reached when a loop call failed or when it went well but reported a disconnect. A broker that
// refuses often sends its CONNACK and closes at once, so the CONNACK is looked at first: it gives
// the real reason, where the closed connection would only read as Down.
void BrokerLink::loopFailed(const BrokerClient::Outcome &outcome)
{
    if (m_pendingConnack >= 0 && m_state == State::Connecting) {
        onConnack(m_pendingConnack);
        // Anything but Connected means onConnack() has dropped the connection and set the retry
        // itself; going on to failed() would undo the immediate retry of the 3.1.1 fallback.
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

// True means that failed() has already closed the connection, so the caller must not touch the
// client any more. Once connected it is false without asking.
bool BrokerLink::connectingFailed()
{
    if (m_state != State::Connecting)
        return false;
    const QString refused = m_client->connectionFailure();
    if (!refused.isEmpty())
        failed(Fault::Down, refused);
    return !refused.isEmpty();
}

void BrokerLink::onReadable()
{
    if (!m_open || connectingFailed())
        return;
    const BrokerClient::Outcome outcome = m_client->loopRead();
    if (!outcome.ok || m_pendingDisconnect) {
        loopFailed(outcome);
        return;
    }
    if (m_pendingConnack >= 0) {
        // Taken and cleared first, so that the same CONNACK is not acted on twice. onConnack() may
        // drop the connection; updateNotifiers() then finds no notifier and does nothing.
        const int connack = m_pendingConnack;
        m_pendingConnack = -1;
        onConnack(connack);
    }
    updateNotifiers();
}

void BrokerLink::onWritable()
{
    if (!m_open || connectingFailed())
        return;
    const BrokerClient::Outcome outcome = m_client->loopWrite();
    if (!outcome.ok || m_pendingDisconnect) {
        loopFailed(outcome);
        return;
    }
    updateNotifiers();
}

// Runs once a second from start() to stop(), with or without a connection, so a cursor still owed
// is written even while the broker is away.
void BrokerLink::onMisc()
{
    if (m_open && m_state != State::Waiting && !connectingFailed()) {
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
    // Finds rows written since the last look when nobody calls journalWritten(), and fills room
    // left in flight.
    publishRows();
}

void BrokerLink::onConnack(int rc)
{
    if ((rc == PROTOCOL_REFUSED || rc == V311_PROTOCOL_REFUSED) && m_protocol == BrokerClient::Protocol::V5) {
        qCWarning(lcBroker).noquote()
            << QStringLiteral("the broker at %1 does not take MQTT 5: the link falls back to MQTT 3.1.1, where the "
                              "broker cannot say that it refused a row")
                   .arg(m_settings.url());
        // Nothing sets it back to V5, so this branch is taken at most once in the link's life; a
        // broker that refuses 3.1.1 as well ends up as Refused below.
        m_protocol = BrokerClient::Protocol::V311;
        drop();
        m_state = State::Waiting;
        // A delay of 0 retries from the event loop, after the client's callers have returned. It
        // is not counted as a fault: m_fault and m_retryMs stay as they are.
        m_retry.start(0);
        return;
    }
    if (rc != 0) {
        if (rc == BAD_CREDENTIALS || rc == NOT_AUTHORISED || rc == V311_BAD_CREDENTIALS || rc == V311_NOT_AUTHORISED)
            failed(Fault::Credentials, QString());
        else
            failed(Fault::Refused, m_client->reasonText(rc));
        return;
    }
    m_connackWait.stop();
    m_state = State::Connected;
    // Starts the time that failed() compares with HELD_MS. m_retryMs is deliberately not reset
    // here, as connecting alone does not prove that the link holds.
    m_connectedFor.start();
    if (m_fault != Fault::None)
        qCInfo(lcBroker).noquote() << QStringLiteral("connected to the broker at %1 again").arg(m_settings.url());
    m_fault = Fault::None;
    m_everConnected = true;
    // Retained, so it replaces the online=false that the will or an earlier stop left on the
    // topic.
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

// Called from inside the client's calls for whatever was published. Readings are matched first, as
// they have a queue of their own; an id found in neither place, such as that of a status, changes
// nothing.
void BrokerLink::onPublished(int mid, int reason)
{
    if (m_readings.written(mid)) {
        sendReadings();
        return;
    }
    // A reading may be written inside the call that hands it over, before
    // its id is known: nothing else is reported from inside that call.
    if (m_handing) {
        m_writtenAtOnce = mid;
        return;
    }
    bool moved = false;
    for (Flight &flight : m_flights) {
        if (flight.mid == mid) {
            flight.acknowledged = true;
            flight.reason = reason;
        }
    }
    // In order: a row counts only once every row before it does, and a row
    // refused holds back every row after it.
    QByteArray line;
    // With rows ending at 100, 200 and 300 in flight and the last acknowledged first, nothing
    // moves. The first then moves the cursor to 100, and the second takes it to 300 in one go.
    while (!m_flights.isEmpty() && m_flights.constFirst().acknowledged) {
        if (m_flights.constFirst().reason >= REFUSED_FROM && m_flights.constFirst().end >= 0) {
            rowsRefused(m_flights.constFirst().reason);
            break;
        }
        const Flight flight = m_flights.takeFirst();
        if (flight.end < 0)
            continue; // not a journal row
        m_acknowledged = flight.end;
        line = flight.line;
        moved = true;
    }
    if (!moved)
        return;
    // Only noted here: the file is written later by storeCursor(), since its fsync must not fall
    // inside a poll step. A crash before that means rows sent again, not rows lost.
    m_cursorLine = line;
    m_cursorOwed = true;
    if (!m_refusal.isEmpty()) {
        qCInfo(lcBroker).noquote()
            << QStringLiteral("the broker at %1 takes the calibration rows again").arg(m_settings.url());
        m_refusal.clear();
    }
    m_rowRetryMs = FIRST_RETRY_MS;
    publishRows();
}

// Keeps flights with an end of -1, which stop() may be waiting for. Acknowledgements that still
// arrive for the rows removed match no flight and are ignored.
void BrokerLink::rowsRefused(int reason)
{
    // The row refused and every row after it stay owed: none of them is
    // counted, and they go again once the backoff is over.
    m_flights.removeIf([](const Flight &flight) { return flight.end >= 0; });
    m_sent = m_acknowledged;
    const QString text = m_client->reasonText(reason);
    // Logged when the reason differs from the last one said, so a broker that keeps refusing for
    // the same reason is not reported at each retry.
    if (text != m_refusal)
        qCWarning(lcBroker).noquote()
            << QStringLiteral("the broker at %1 refused calibration rows (%2, reason %3); they stay owed and go again later")
                   .arg(m_settings.url(), text)
                   .arg(reason);
    m_refusal = text;
    // While this timer runs publishRows() returns at once, whoever calls it. The delay doubles
    // from 1 s up to 60 s, apart from the connection's own backoff.
    m_rowRetry.start(m_rowRetryMs);
    m_rowRetryMs = std::min(m_rowRetryMs * 2, LAST_RETRY_MS);
}

// Does nothing unless a row was acknowledged since the last call, so it can be called freely. The
// mark is cleared before the attempt: after a failure the next try comes with the next
// acknowledged row.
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

// Sends the rows after m_sent, up to ROWS_IN_FLIGHT at once, and may be called at any time. Each
// call opens the journal afresh, so a file replaced or grown meanwhile is seen. What does not fit
// is found again by the next call.
void BrokerLink::publishRows()
{
    if (!m_started || m_state != State::Connected || !m_open || m_rowRetry.isActive())
        return;
    // Flights that are not rows, with an end of -1, do not use up the limit.
    const qsizetype rowsInFlight = std::count_if(m_flights.cbegin(), m_flights.cend(), [](const Flight &f) { return f.end >= 0; });
    if (rowsInFlight >= ROWS_IN_FLIGHT)
        return;
    // Opened as the user may have put anything there: a FIFO would hold
    // the tool in open() or read().
    const RegularFile::Opened opened = RegularFile::open(m_journalPath);
    // A missing journal is normal and gives no line, as no row may have been written yet. Any
    // other error is logged when it changes.
    if (opened.fd < 0) {
        if (!opened.missing && opened.error != m_journalFailure)
            qCWarning(lcBroker).noquote()
                << QStringLiteral("cannot read the calibration journal %1; its rows wait").arg(opened.error);
        m_journalFailure = opened.missing ? QString() : opened.error;
        return;
    }
    m_journalFailure.clear();
    QFile journal;
    if (!journal.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return;
    const qint64 size = journal.size();
    // A journal shorter than the cursor is another one: all of it goes.
    if (size < m_acknowledged || size < m_sent) {
        // The flights go too: an acknowledgement for a row of the old file would otherwise put the
        // cursor at an offset that means nothing in the new one.
        m_acknowledged = m_sent = 0;
        m_skippedTo = 0;
        m_flights.clear();
    }
    // The header names the columns of each payload, so it is read even when the cursor is already
    // past it, as after a restart. From offset 0 the cursor is also moved behind it, so that the
    // header itself is not published as a row.
    if (m_header.isEmpty() || m_sent == 0) {
        const QList<JournalRow> first = JournalRows::parse(journal.readLine(), 0);
        if (first.isEmpty())
            return;
        m_header = first.constFirst().fields;
        if (m_sent == 0)
            m_acknowledged = m_sent = first.constFirst().end;
    }
    if (m_sent >= size)
        return;
    // Rows of the header's width or of any later one; whatever else is
    // there is passed over.
    const QList<qsizetype> widths = JournalRows::widthsFrom(m_header.size(), CalibrationJournal::header().size());
    JournalPiece piece;
    // Doubles until something complete is found: a row of 100 KiB does not fit in the first 64 KiB
    // but does in the 128 KiB read next. A read that returns less than asked has reached the end,
    // and an unfinished last row waits for a later call.
    for (qint64 length = READ_BYTES;; length *= 2) {
        if (!journal.seek(m_sent))
            return;
        const QByteArray data = journal.read(length);
        piece = JournalRows::body(data, m_sent, widths);
        if (!piece.rows.isEmpty() || !piece.skipped.isEmpty() || data.size() < length)
            break;
    }
    // m_sent moves only with rows, so the same bytes can be read again on a later call or
    // connection; m_skippedTo keeps them from being logged twice.
    for (const auto &[begin, end] : std::as_const(piece.skipped)) {
        if (end <= m_skippedTo)
            continue;
        qCWarning(lcBroker).noquote() << QStringLiteral("the calibration journal %1 holds %2 bytes at offset %3 that are "
                                                        "no whole row; they are passed over")
                                             .arg(m_journalPath)
                                             .arg(end - begin)
                                             .arg(begin);
        m_skippedTo = end;
    }
    const qsizetype portColumn = m_header.indexOf(QStringLiteral("port"));
    // With 17 rows in flight, 3 more go out now.
    qsizetype free = ROWS_IN_FLIGHT - rowsInFlight;
    for (const JournalRow &row : std::as_const(piece.rows)) {
        if (free-- <= 0)
            break;
        // A row goes under the port it was written for, which may not be the one in use now;
        // m_port serves only for rows that name none.
        const QString port = portColumn >= 0 && portColumn < row.fields.size() && !row.fields[portColumn].isEmpty()
            ? row.fields[portColumn]
            : m_port;
        int mid = 0;
        const QByteArray payload = BrokerTopics::calibrationPayload(m_header, row.fields, row.line, m_simulated);
        // m_sent still stands at the last row handed over, so the row that failed is the first to
        // go next time.
        if (!publish(BrokerTopics::CALIBRATIONS, payload, 1, false, &mid, port))
            return;
        // Appended in file order, which onPublished() relies on to move the cursor without gaps.
        m_flights.append({mid, row.end, row.line});
        m_sent = row.end;
    }
    updateNotifiers();
}

void BrokerLink::measurementDecoded(const Measurement &measurement)
{
    // Dropped while away: a reading is only worth its moment.
    if (m_state != State::Connected)
        return;
    // Topic and time are fixed now, so a reading that waits in the queue keeps the moment it was
    // decoded.
    m_readings.add({topic(m_port, BrokerTopics::READINGS).toUtf8(),
                    BrokerTopics::readingsPayload(measurement, QDateTime::currentDateTimeUtc(), m_simulated)});
    sendReadings();
}

// Hands over readings until the queue gives none. Called when a reading is added and when one has
// been written, which may make room for the next.
void BrokerLink::sendReadings()
{
    if (m_handing)
        return; // the loop below goes on
    while (m_open && m_state == State::Connected) {
        std::optional<ReadingQueue::Reading> reading = m_readings.take();
        if (!reading)
            return;
        int mid = 0;
        m_handing = true;
        // If the client writes the reading inside publish(), onPublished() runs before mid is
        // known here and leaves the id in m_writtenAtOnce. Say both are 7: the reading is done and
        // must not be entered as in flight, as no second report would come to free its place.
        m_writtenAtOnce = -1;
        const bool handed = m_client->publish(reading->topic, reading->payload, 0, false, &mid).ok;
        m_handing = false;
        if (handed && mid != m_writtenAtOnce)
            m_readings.handed(mid);
        updateNotifiers();
    }
}

void BrokerLink::statusDecoded(const StatusResult &status)
{
    QByteArray content = BrokerTopics::statusContent(status, m_simulated);
    // The content carries no time, which statusPayload() adds on sending; were it part of the
    // comparison, every poll would count as a change.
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
    // Stays set from the first call on: onMisc() then leaves the cursor's file to this method,
    // whose caller knows that no poll step is running.
    m_stepDriven = true;
    storeCursor();
    publishRows();
}

// An empty port becomes "-", so that the topic keeps a port level before the port is known.
QString BrokerLink::topic(const QString &port, const QString &leaf) const
{
    return BrokerTopics::topic(m_settings.prefix, m_settings.station, port.isEmpty() ? QStringLiteral("-") : port, leaf);
}

// An empty port stands for m_port. True means only that the client took the message; for QoS 1 the
// broker's answer comes later through onPublished(), matched by mid.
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
    // The message may still be queued in the client; without this the write notifier could stay
    // off and the message would wait for another event.
    updateNotifiers();
    return true;
}
