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
#include <QMetaMethod>
#include <QSerialPort>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {
void clearHeader(std::uint8_t *buffer)
{
    buffer[0] = buffer[1] = buffer[2] = 0;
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
        qCWarning(lcPort).noquote() << QStringLiteral("cannot use %1 (%2): %3")
                                           .arg(failure.name.isEmpty() ? QStringLiteral("the port") : failure.name,
                                                failure.device, failure.reason);
        Q_EMIT portFailed(failure);
    });
    connect(&m_com, &MyCom::lost, this, [this](const QString &reason) {
        // A pseudo-terminal is never opened again: no waiting is promised.
        const bool waited = m_com.identity().kind != DeviceIdentity::Kind::PseudoTerminal;
        qCWarning(lcPort).noquote()
            << QStringLiteral("%1 (%2) is gone (%3); %4")
                   .arg(m_com.portName(), m_com.devicePath(), reason,
                        waited ? QStringLiteral("the tool waits for it to come back")
                               : QStringLiteral("a pseudo-terminal does not come back: choose the port again"));
        Q_EMIT portLost(m_com.portName(), m_com.devicePath(), reason);
    });
    connect(m_watcher, &PortWatcher::back, this, [this] {
        qCInfo(lcPort).noquote()
            << QStringLiteral("%1 (%2) is back; the tool talks to it again").arg(m_com.portName(), m_com.devicePath());
        if (m_running) {
            RestartCycle();
            m_reconnected = true;
        }
        Q_EMIT portBack(m_com.portName(), m_com.devicePath());
    });
    connect(m_watcher, &PortWatcher::refused, this, [this](const QString &reason) {
        qCWarning(lcPort).noquote() << QStringLiteral("%1 (%2) is there again but is not taken: %3")
                                           .arg(m_com.portName(), m_com.devicePath(), reason);
    });
}

// The port copies its bytes only while someone here listens for them.
void InstrumentSession::connectNotify(const QMetaMethod &signal)
{
    if (!m_forwarding && (signal == QMetaMethod::fromSignal(&InstrumentSession::bytesRead)
                          || signal == QMetaMethod::fromSignal(&InstrumentSession::bytesWritten))) {
        m_forwarding = connect(&m_com, &MyCom::bytesPassed, this, [this](bool received, const QByteArray &bytes) {
            if (received)
                Q_EMIT bytesRead(bytes);
            else
                Q_EMIT bytesWritten(bytes);
        });
    }
}

// As for the port: whether a listener is left is asked on the next turn,
// outside Qt's connection lock.
void InstrumentSession::disconnectNotify(const QMetaMethod &)
{
    if (!m_forwarding)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_forwarding && !isSignalConnected(QMetaMethod::fromSignal(&InstrumentSession::bytesRead))
                && !isSignalConnected(QMetaMethod::fromSignal(&InstrumentSession::bytesWritten))) {
                disconnect(m_forwarding);
                m_forwarding = {};
            }
        },
        Qt::QueuedConnection);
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
// Whatever is pending when a request goes out cannot answer it: it is
// dropped, so that after noise or a late reply the next reply read is the
// one to this request.
void InstrumentSession::writeRequest(const std::array<std::uint8_t, 4> &request)
{
    m_com.ClearInput();
    const std::uint8_t text[] = {request[0], request[1], request[2], request[3], 0};
    m_com.WriteCom(text, 0);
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
        qCWarning(lcPort).noquote() << QStringLiteral("%1 (%2) came back but did not answer the handshake; the tool "
                                                      "polls it all the same")
                                           .arg(m_com.portName(), m_com.devicePath());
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
        const QByteArray arrived = port->peek(port->bytesAvailable());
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
    if (QSerialPort *port = m_com.handle())
        m_replyWatch = connect(port, &QIODevice::readyRead, this, [this] { checkReply(); });
}

// Whether the reply step's scan would find a whole reply in what has
// arrived: then the step runs now instead of at its deadline, and reads
// exactly what it would have read then.
void InstrumentSession::checkReply()
{
    QSerialPort *port = m_com.handle();
    if (!port || !m_timers->isArmed(TIMER_REPLY))
        return;
    int size = 0;
    std::uint8_t command = 0;
    std::uint8_t length = 0;
    if (m_pollTimer == TIMER_REQ_MEASURE) {
        size = MEASURE_REPLY_SIZE;
        command = CMD_READ_MEASURE;
        length = MEASURE_REPLY_LENGTH;
    } else if (m_pollTimer == TIMER_REQ_STATUS) {
        size = STATUS_REPLY_SIZE;
        command = CMD_READ_STATUS;
        length = STATUS_REPLY_LENGTH;
    } else {
        return;
    }
    const QByteArray arrived = port->peek(static_cast<qint64>(size) * REPLY_SCAN_READS);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(arrived.constData());
    for (int read = 0; read < REPLY_SCAN_READS; ++read) {
        if ((read + 1) * size > arrived.size())
            return; // not whole yet
        if (IsReplyHeader(bytes + read * size, command, length)) {
            QObject::disconnect(m_replyWatch);
            m_timers->set(TIMER_REPLY, 0);
            return;
        }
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
    const auto read = [this](std::uint8_t *buffer, int count) { m_com.ReadCom(buffer, count); };
    if (m_pollTimer == TIMER_REQ_MEASURE) {
        if (ScanForReply(read, scratch, MEASURE_REPLY_SIZE, CMD_READ_MEASURE, MEASURE_REPLY_LENGTH, REPLY_SCAN_READS)) {
            DecodeReply(scratch, TIMER_REQ_MEASURE);
            clearHeader(scratch);
        }
        m_pollTimer = m_timers->set(TIMER_REQ_STATUS, requestDelay());
    } else if (m_pollTimer == TIMER_REQ_STATUS) {
        if (ScanForReply(read, scratch, STATUS_REPLY_SIZE, CMD_READ_STATUS, STATUS_REPLY_LENGTH, REPLY_SCAN_READS)) {
            DecodeReply(scratch, TIMER_REQ_STATUS);
            clearHeader(scratch);
        }
        m_pollTimer = m_timers->set(TIMER_REQ_MEASURE, requestDelay());
    }
    // Any other value: no request is outstanding, and the cycle stays
    // stopped until the next port change.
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
                                                m_com.isLost() ? QStringLiteral("%1 (%2) is gone")
                                                                     .arg(point.portName, point.devicePath)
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
