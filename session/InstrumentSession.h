// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Channels.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"
#include "session/MyCom.h"
#include "session/PortFailure.h"
#include "session/SentCalibration.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class PortWatcher;
class WindowTimers;

using TimerId = std::uintptr_t;
inline constexpr TimerId TIMER_HANDSHAKE = 80;
inline constexpr TimerId TIMER_REQ_MEASURE = 86;
inline constexpr TimerId TIMER_REQ_STATUS = 88;
inline constexpr TimerId TIMER_REPLY = 99;

inline constexpr int HANDSHAKE_ATTEMPTS = 3;

enum class HandshakeOutcome {
    Answered,
    Unanswered, // no reply to any of the attempts
    DeviceGone, // the device went away during the attempts: it is waited for
    // A device that came back by itself did not answer: said on the
    // console only, and polled all the same, as nobody asked for it.
    UnansweredAfterReconnect,
};

// How the cycle is paced. The window's steps are 300 ms apart whatever the
// instrument does; a prompt cycle takes a reply as soon as it is whole and
// sends the next request right after it, but still never before the
// previous reply has come or its 300 ms deadline has passed.
enum class Cadence {
    Window,
    Prompt,
};

// One instrument on one port: the handshake, the poll cycle that asks for
// the status and the readings in turn, the search for each reply, the
// reconnection of a device that comes back, and the calibration frames.
// It owns the port, the cycle's timers, the lamp states and the low-point
// flags; it shows and prints nothing of its own but the console lines of
// its logging categories, and every front end hears of what happens
// through its signals, as many consumers as like.
class InstrumentSession : public QObject
{
    Q_OBJECT

public:
    static constexpr std::int32_t BAUD = 9600;
    static constexpr int HANDSHAKE_DELAY_MS = 100;
    static constexpr int HANDSHAKE_WAIT_MS = 300;
    static constexpr int REQUEST_DELAY_MS = 300;
    static constexpr int REPLY_DELAY_MS = 300;

    explicit InstrumentSession(QObject *parent = nullptr);
    ~InstrumentSession() override;

    // Opens the port of a selector index, as MyCom::OpenCom returns; a
    // failure has been signalled by the time it returns.
    std::intptr_t OpenPort(int index);
    // The technician chose a port: the old one is closed, the new one
    // opened and the cycle starts again from its handshake.
    void ChangePort(int index);
    // The cycle starts with the handshake, in 100 ms.
    void Start();
    // Every timer of the cycle killed: nothing more is sent, and a device
    // that comes back is not greeted.
    void Stop();
    bool isRunning() const { return m_running; }
    // The window's cadence unless told otherwise; set it before Start.
    void setCadence(Cadence cadence) { m_cadence = cadence; }
    Cadence cadence() const { return m_cadence; }
    // A prompt cycle's pace: no request sooner than ms after the one
    // before it (the handshake counts); 0, the default, is none.
    void setRequestInterval(int ms) { m_requestInterval = ms; }

    // The cycle's steps by timer id: 80 the handshake, 86 and 88 the
    // requests, 99 the reply; any other id does nothing.
    void OnTimer(TimerId id);
    // Decodes a recognised reply (kind 86 or 88), keeps what it sets of
    // the lamps and flags, and signals it.
    void DecodeReply(const std::uint8_t *reply, TimerId kind);

    // Writes the frame of one calibration point (the plan's command for its
    // channel and point, with v) or of the zeroing, and signals it with the
    // port it went to. False when no port is open and nothing went out.
    bool SendCalibration(SentCalibration point);

    MyCom &com() { return m_com; }
    const MyCom &com() const { return m_com; }
    WindowTimers &timers() const { return *m_timers; }
    // Written only by the status decoding.
    std::array<std::int32_t, CHANNEL_COUNT> &lampState() { return m_lampState; }
    std::array<std::int32_t, CHANNEL_COUNT> &lowPointNext() { return m_lowPointNext; }
    // The stored timer ids: the request last armed, and the reply.
    TimerId &pollTimer() { return m_pollTimer; }
    TimerId &replyTimer() { return m_replyTimer; }

Q_SIGNALS:
    // After the attempts, before polling starts: a consumer that shows
    // something modal holds the cycle back until it is closed.
    void handshakeFinished(HandshakeOutcome outcome);
    void measurementDecoded(const Measurement &measurement);
    void statusDecoded(const StatusResult &status);
    void calibrationSent(const SentCalibration &sent);
    // The chosen port cannot be used.
    void portFailed(const PortFailure &failure);
    // The open device went away; it is looked for once a second.
    void portLost(const QString &name, const QString &device, const QString &reason);
    // It is open again, and the cycle has started again from its handshake.
    void portBack(const QString &name, const QString &device);
    // The bytes of every write that left, and of every read that took any
    // (what the port dropped unread included), in the order they passed.
    void bytesWritten(const QByteArray &bytes);
    void bytesRead(const QByteArray &bytes);
    // The technician chose a port (the selector's index), before the old
    // one closes.
    void portChanged(int index);
    // A calibration confirmed with no port open: nothing went out. The
    // point carries the port's name and device, where known.
    void calibrationNotSent(const SentCalibration &point);
    // A calibration frame is about to be written.
    void sendingCalibration();
    // A step of the cycle (a timer's OnTimer) is over, the next one armed:
    // the time to do slow work without stretching the cycle.
    void stepFinished();

protected:

private:
    // The stored timers killed, the handshake due in 100 ms.
    void RestartCycle();
    void OnHandshake(std::uint8_t *scratch);
    void OnRequest(TimerId id);
    void OnReply(std::uint8_t *scratch);
    void writeRequest(const std::array<std::uint8_t, 4> &request);
    // Prompt cadence: the handshake attempt's wait, cut short once a whole
    // reply is there; and the check of what has arrived for a request.
    void waitForHandshakeReply(int milliseconds);
    void watchForReply();
    void checkReply();
    int requestDelay() const;

    MyCom m_com;
    WindowTimers *m_timers;
    PortWatcher *m_watcher;
    TimerId m_pollTimer = 0;
    TimerId m_replyTimer = 0;
    std::array<std::int32_t, CHANNEL_COUNT> m_lampState{};
    std::array<std::int32_t, CHANNEL_COUNT> m_lowPointNext{};
    bool m_running = false;
    Cadence m_cadence = Cadence::Window;
    int m_requestInterval = 0;
    QElapsedTimer m_lastRequest; // since the last request went out
    QMetaObject::Connection m_replyWatch;
    bool m_reconnected = false; // the next handshake greets a device that came back
};
