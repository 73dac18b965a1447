// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/InstrumentSession.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"
#include "protocol/ReplyScan.h"
#include "session/Logging.h"
#include "session/PortMap.h"
#include "session/PortWatcher.h"
#include "session/WindowTimers.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {
void clearHeader(std::uint8_t *buffer)
{
    buffer[0] = buffer[1] = buffer[2] = 0;
}

// The reply a poll request waits for; null when none is outstanding.
const ReplyShape *awaitedReply(TimerId request)
{
    switch (request) {
    case TIMER_REQ_MEASURE:
        return &MEASURE_REPLY_SHAPE;
    case TIMER_REQ_STATUS:
        return &STATUS_REPLY_SHAPE;
    default:
        return nullptr;
    }
}
} // namespace

InstrumentSession::InstrumentSession(QObject *parent)
    : QObject(parent)
    , m_timers(new WindowTimers([this](TimerId id) { OnTimer(id); }, this))
    , m_watcher(new PortWatcher(m_com, BAUD, this))
{
    qRegisterMetaType<HandshakeOutcome>();
    m_lampState.fill(LAMP_GREEN);
    m_lowPointNext = InitialLowPointFlags();

    connect(&m_com, &MyCom::failed, this, [this](const PortFailure &failure) {
        qCWarning(lcPort).noquote() << QStringLiteral("cannot use %1: %2")
                                           .arg(failure.name.isEmpty() ? QStringLiteral("the port")
                                                                       : PortMap::describe(failure.name, failure.device),
                                                failure.reason);
        Q_EMIT portFailed(failure);
    });
    connect(&m_com, &MyCom::lost, this, [this](const QString &reason) {
        // A pseudo-terminal is never opened again: no waiting is promised.
        const bool waited = m_com.identity().kind != DeviceIdentity::Kind::PseudoTerminal;
        qCWarning(lcPort).noquote()
            << QStringLiteral("%1 is gone (%2); %3")
                   .arg(PortMap::describe(m_com.portName(), m_com.devicePath()), reason,
                        waited ? QStringLiteral("the tool waits for it to come back")
                               : QStringLiteral("a pseudo-terminal does not come back: choose the port again"));
        Q_EMIT portLost(m_com.portName(), m_com.devicePath(), reason);
    });
    connect(m_watcher, &PortWatcher::back, this, [this] {
        qCInfo(lcPort).noquote()
            << QStringLiteral("%1 is back; the tool talks to it again")
                   .arg(PortMap::describe(m_com.portName(), m_com.devicePath()));
        if (m_running) {
            RestartCycle();
            m_reconnected = true;
        }
        Q_EMIT portBack(m_com.portName(), m_com.devicePath());
    });
    connect(&m_com, &MyCom::bytesPassed, this, [this](bool received, const QByteArray &bytes) {
        if (received)
            Q_EMIT bytesRead(bytes);
        else
            Q_EMIT bytesWritten(bytes);
    });
    connect(m_watcher, &PortWatcher::refused, this, [this](const QString &reason) {
        qCWarning(lcPort).noquote() << QStringLiteral("%1 is there again but is not taken: %2")
                                           .arg(PortMap::describe(m_com.portName(), m_com.devicePath()), reason);
    });
}

InstrumentSession::~InstrumentSession() = default;

std::intptr_t InstrumentSession::OpenPort(int index)
{
    return m_com.OpenCom(index, BAUD);
}

void InstrumentSession::ChangePort(int index)
{
    Q_EMIT portChanged(index);
    m_reconnected = false;
    if (index >= 0 && index < PortMap::SELECTOR_PORTS) {
        m_com.CloseCom();
        m_com.OpenCom(index, BAUD);
    }
    RestartCycle();
}

void InstrumentSession::Start()
{
    m_running = true;
    m_timers->set(TIMER_HANDSHAKE, m_cadence == Cadence::Prompt ? 0 : HANDSHAKE_DELAY_MS);
}

void InstrumentSession::Stop()
{
    m_running = false;
    QObject::disconnect(m_replyWatch);
    m_timers->kill(m_pollTimer);
    m_timers->kill(m_replyTimer);
    // Whatever else is armed goes too.
    m_timers->killAll();
}

void InstrumentSession::RestartCycle()
{
    qCDebug(lcSession) << "the cycle starts again from its handshake";
    m_running = true;
    m_timers->kill(m_pollTimer);
    m_timers->kill(m_replyTimer);
    m_timers->set(TIMER_HANDSHAKE, HANDSHAKE_DELAY_MS);
}

void InstrumentSession::OnTimer(TimerId id)
{
    // A fresh, zeroed scratch buffer for every timer event.
    std::uint8_t scratch[SCRATCH_BUFFER_SIZE] = {};
    switch (id) {
    case TIMER_HANDSHAKE:
        OnHandshake(scratch);
        break;
    case TIMER_REQ_MEASURE:
    case TIMER_REQ_STATUS:
        OnRequest(id);
        break;
    case TIMER_REPLY:
        OnReply(scratch);
        break;
    default:
        break;
    }
    Q_EMIT stepFinished();
}

// The requests go out as zero-terminated strings, written with count 0.
// In the window what is queued stays for the next scan, where a late reply
// is still read; the port keeps only the newest bytes. A prompt cycle
// reports only answers to the request just sent: it drops what is pending.
void InstrumentSession::writeRequest(const std::array<std::uint8_t, 4> &request)
{
    m_lastRequest.start();
    if (m_cadence == Cadence::Prompt)
        m_com.ClearInput();
    const std::uint8_t text[] = {request[0], request[1], request[2], request[3], 0};
    m_com.WriteCom(text, 0);
}

int InstrumentSession::requestDelay() const
{
    if (m_cadence == Cadence::Window)
        return REQUEST_DELAY_MS;
    if (m_requestInterval <= 0 || !m_lastRequest.isValid())
        return 0;
    return static_cast<int>(std::max<qint64>(0, m_requestInterval - m_lastRequest.elapsed()));
}

void InstrumentSession::OnHandshake(std::uint8_t *scratch)
{
    m_timers->kill(TIMER_HANDSHAKE);
    writeRequest(REQ_HANDSHAKE);
    bool answered = false;
    for (int attempt = 0; attempt < HANDSHAKE_ATTEMPTS && !answered; ++attempt) {
        if (m_cadence == Cadence::Prompt)
            waitForHandshakeReply(HANDSHAKE_WAIT_MS);
        else
            QThread::msleep(HANDSHAKE_WAIT_MS);
        m_com.ReadCom(scratch, HANDSHAKE_REPLY_SIZE);
        if (IsReplyHeader(scratch, CMD_HANDSHAKE, HANDSHAKE_REPLY_LENGTH)) {
            clearHeader(scratch);
            answered = true;
        }
    }
    // A device that went away during the attempts is being waited for:
    // that is no failed handshake.
    HandshakeOutcome outcome = answered ? HandshakeOutcome::Answered
        : m_com.isLost()                ? HandshakeOutcome::DeviceGone
                                        : HandshakeOutcome::Unanswered;
    qCDebug(lcSession) << "handshake" << (answered ? "answered" : "not answered");
    if (std::exchange(m_reconnected, false) && outcome == HandshakeOutcome::Unanswered) {
        outcome = HandshakeOutcome::UnansweredAfterReconnect;
        qCWarning(lcPort).noquote() << QStringLiteral("%1 came back but did not answer the handshake; the tool "
                                                      "polls it all the same")
                                           .arg(PortMap::describe(m_com.portName(), m_com.devicePath()));
    }
    Q_EMIT handshakeFinished(outcome);
    // Polling starts whether the instrument answered or not.
    m_pollTimer = m_timers->set(TIMER_REQ_STATUS, requestDelay());
}

// Bytes that come before the reply are dropped, so that the attempt reads
// the reply itself: a reply still on its way to a program that held the
// port before would otherwise use up the attempts in a few milliseconds.
void InstrumentSession::waitForHandshakeReply(int milliseconds)
{
    QSerialPort *port = m_com.handle();
    if (!port)
        return;
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    const char reply[] = {static_cast<char>(FRAME_ACK), static_cast<char>(CMD_HANDSHAKE),
                          static_cast<char>(HANDSHAKE_REPLY_LENGTH)};
    for (;;) {
        const QByteArray arrived = m_com.PeekCom(MyCom::BACKLOG_SIZE);
        const qsizetype at = arrived.indexOf(QByteArrayView(reply, sizeof reply));
        if (at >= 0 && arrived.size() - at >= HANDSHAKE_REPLY_SIZE) {
            std::uint8_t dropped[SCRATCH_BUFFER_SIZE];
            for (qsizetype left = at; left > 0; left -= SCRATCH_BUFFER_SIZE)
                m_com.ReadCom(dropped, static_cast<std::int32_t>(std::min<qsizetype>(left, SCRATCH_BUFFER_SIZE)));
            return;
        }
        if (deadline.hasExpired() || !port->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return;
    }
}

void InstrumentSession::watchForReply()
{
    QObject::disconnect(m_replyWatch);
    m_replyWatch = connect(&m_com, &MyCom::arrived, this, [this] { checkReply(); });
}

// Whether the reply step's scan would find a whole reply in what has
// arrived: then the step runs now instead of at its deadline, and reads
// exactly what it would have read then.
void InstrumentSession::checkReply()
{
    if (!m_com.isOpen() || !m_timers->isArmed(TIMER_REPLY))
        return;
    const ReplyShape *shape = awaitedReply(m_pollTimer);
    if (!shape)
        return;
    const QByteArray arrived = m_com.PeekCom(static_cast<qsizetype>(shape->size) * REPLY_SCAN_READS);
    if (ScanFindsWholeReply(reinterpret_cast<const std::uint8_t *>(arrived.constData()),
                            static_cast<std::size_t>(arrived.size()), *shape, REPLY_SCAN_READS)) {
        QObject::disconnect(m_replyWatch);
        m_timers->set(TIMER_REPLY, 0);
    }
}

void InstrumentSession::OnRequest(TimerId id)
{
    m_timers->kill(id);
    writeRequest(id == TIMER_REQ_MEASURE ? REQ_READ_MEASURE : REQ_READ_STATUS);
    // m_pollTimer still names this request when the reply timer fires.
    m_replyTimer = m_timers->set(TIMER_REPLY, REPLY_DELAY_MS);
    if (m_cadence == Cadence::Prompt)
        watchForReply();
}

void InstrumentSession::OnReply(std::uint8_t *scratch)
{
    m_timers->kill(TIMER_REPLY);
    QObject::disconnect(m_replyWatch);
    // No request outstanding: the cycle stays stopped until the next port
    // change.
    const ReplyShape *shape = awaitedReply(m_pollTimer);
    if (!shape)
        return;
    const auto read = [this](std::uint8_t *buffer, int count) { m_com.ReadCom(buffer, count); };
    if (ScanForReply(read, scratch, *shape, REPLY_SCAN_READS)) {
        DecodeReply(scratch, m_pollTimer);
        clearHeader(scratch);
    }
    m_pollTimer = m_timers->set(m_pollTimer == TIMER_REQ_MEASURE ? TIMER_REQ_STATUS : TIMER_REQ_MEASURE, requestDelay());
}

void InstrumentSession::DecodeReply(const std::uint8_t *reply, TimerId kind)
{
    if (kind == TIMER_REQ_MEASURE) {
        Q_EMIT measurementDecoded(ReadMeasurement(reply));
        return;
    }
    if (kind != TIMER_REQ_STATUS)
        return;
    const StatusResult status = DecodeStatus(reply);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const CalibrationRow &row = status.channels[channel];
        m_lampState[channel] = row.lamp;
        if (row.lowPointNext)
            m_lowPointNext[channel] = *row.lowPointNext;
    }
    Q_EMIT statusDecoded(status);
}

bool InstrumentSession::SendCalibration(SentCalibration point)
{
    const CalibrationProcedure *procedure = ProcedureOf(point.channel);
    if (!procedure)
        return false;
    QByteArray frame;
    if (procedure->isZeroing()) {
        frame = QByteArray(reinterpret_cast<const char *>(REQ_O2_ZERO.data()), REQ_O2_ZERO.size());
    } else {
        const CalibrationFrame bytes = CalibrationFrameFor(procedure->commandFor(point.point), point.v.value_or(0));
        frame = QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    Q_EMIT sendingCalibration();
    m_com.WriteCom(reinterpret_cast<const std::uint8_t *>(frame.constData()), static_cast<std::int32_t>(frame.size()));
    // With no port open nothing went anywhere: the technician hears of it.
    if (!m_com.isOpen()) {
        // A lost port keeps its name; after a failed open the name is the
        // last port's, and says nothing.
        if (m_com.isLost()) {
            point.portName = m_com.portName();
            point.devicePath = m_com.devicePath();
            point.simulated = m_com.simulated();
        }
        qCWarning(lcPort).noquote() << QStringLiteral("%1, %2 point: not sent, %3")
                                           .arg(point.procedure, PointName(point.point),
                                                m_com.isLost() ? QStringLiteral("%1 is gone")
                                                                     .arg(PortMap::describe(point.portName, point.devicePath))
                                                               : QStringLiteral("no port is open"));
        Q_EMIT calibrationNotSent(point);
        return false;
    }
    point.portName = m_com.portName();
    point.devicePath = m_com.devicePath();
    point.simulated = m_com.simulated();
    point.frame = frame;
    Q_EMIT calibrationSent(point);
    return true;
}
