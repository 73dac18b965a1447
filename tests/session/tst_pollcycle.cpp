// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/Frames.h"
#include "session/InstrumentSession.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"

#include <QTest>

#include <optional>

#include <thread>

namespace {
constexpr int NEVER = -1;
constexpr int BEFORE_THE_REQUEST = -2;
const QByteArray HANDSHAKE_REPLY = peer::HandshakeReply();
// Oxygen 20.90, pressure 101.3, temperature -12.5, flows 5.00 and 4.62.
const QByteArray MEASURE_REPLY =
    peer::MeasureReply(2090, 1013, -125, 500, 462);
// Flow waiting for its second point, oxygen first point running.
const QByteArray STATUS_REPLY = peer::StatusReply(0x00, 0x13, 0x00, 0x00);

} // namespace

// The session's cycle one timer step at a time, OnTimer(id) called
// directly, against a peer scripted on the master side of a pty. No window
// exists in this process: what the session decodes is read off its signals.
class TestPollCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void handshakeAnsweredAtOnce();
    void handshakeAnsweredLate_data();
    void handshakeAnsweredLate();
    void requestsAlternate();
    void replyAfterStrayBytesInALaterRead();
    void misalignedReplyIsMissedThenRecovered();
    void shortReplyDecodedWithZeros();
    void lateReplyNeverDecoded();
    void stoppedCycle();
    void unknownTimerIgnored();
    void wrongChecksumIsAccepted();
    void bytesListenersComeAndGo();

private:
    // Writes the instrument's bytes and waits until the port has taken them in.
    void deliver(const QByteArray &bytes)
    {
        const qsizetype before = m_session->com().backlog();
        m_pty->write(bytes);
        QTRY_COMPARE(m_session->com().backlog(), before + bytes.size());
    }
    // The state text of a channel as the last status reply set it.
    QString stateText(int channel) const { return m_status ? m_status->channels[channel].text : QString(); }
    // A reading's text as the last measurement reply set it.
    QString reading(QString MeasurementTexts::*text) const
    {
        return m_measurement ? MeasurementTextsOf(*m_measurement).*text : QString();
    }

    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<InstrumentSession> m_session;
    std::optional<Measurement> m_measurement;
    std::optional<StatusResult> m_status;
    QList<HandshakeOutcome> m_handshakes;
};

void TestPollCycle::init()
{
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
    PortMap::setDevice(QStringLiteral("COM2"), m_pty->slavePath());
    m_session = std::make_unique<InstrumentSession>();
    m_measurement.reset();
    m_status.reset();
    m_handshakes.clear();
    connect(m_session.get(), &InstrumentSession::measurementDecoded, this,
            [this](const Measurement &measurement) { m_measurement = measurement; });
    connect(m_session.get(), &InstrumentSession::statusDecoded, this,
            [this](const StatusResult &status) { m_status = status; });
    connect(m_session.get(), &InstrumentSession::handshakeFinished, this,
            [this](HandshakeOutcome outcome) { m_handshakes << outcome; });
    QVERIFY(m_session->OpenPort(1) > 0);
    m_session->Start();
    // The steps are driven by hand here.
    m_session->timers().killAll();
}

void TestPollCycle::cleanup()
{
    m_session.reset();
    m_pty.reset();
    PortMap::clear();
}

void TestPollCycle::handshakeAnsweredAtOnce()
{
    QByteArray request;
    std::thread peer([this, &request] {
        request = m_pty->read(1000, 4);
        m_pty->write(HANDSHAKE_REPLY);
    });
    m_session->OnTimer(TIMER_HANDSHAKE);
    peer.join();
    QCOMPARE(request.toHex(' '), QByteArray("02 80 03 7b"));
    QCOMPARE(m_handshakes, QList<HandshakeOutcome>{HandshakeOutcome::Answered});
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_STATUS);
    QCOMPARE(m_session->timers().interval(TIMER_REQ_STATUS), 300);
    QVERIFY(!m_session->timers().isArmed(TIMER_HANDSHAKE));
}

void TestPollCycle::handshakeAnsweredLate_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("answered");
    QTest::newRow("second attempt") << 450 << true;
    QTest::newRow("third attempt") << 750 << true;
    QTest::newRow("after the third") << 1300 << false;
    QTest::newRow("never") << NEVER << false;
    // Queued before the request goes out: read, as all that is queued is.
    QTest::newRow("pending before the request") << BEFORE_THE_REQUEST << true;
}

// Each attempt waits 300 ms and then reads; a reply that comes while the
// thread sleeps is found by the next attempt.
void TestPollCycle::handshakeAnsweredLate()
{
    QFETCH(int, delayMs);
    QFETCH(bool, answered);
    std::thread peer;
    if (delayMs == BEFORE_THE_REQUEST) {
        deliver(HANDSHAKE_REPLY);
    }
    if (delayMs >= 0)
        peer = std::thread([this, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            m_pty->write(HANDSHAKE_REPLY);
        });
    m_session->OnTimer(TIMER_HANDSHAKE);
    if (peer.joinable())
        peer.join();
    QCOMPARE(m_handshakes,
             QList<HandshakeOutcome>{answered ? HandshakeOutcome::Answered : HandshakeOutcome::Unanswered});
    // Polling starts either way.
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_STATUS);
    QVERIFY(m_session->timers().isArmed(TIMER_REQ_STATUS));
}

void TestPollCycle::requestsAlternate()
{
    m_session->pollTimer() = TIMER_REQ_STATUS;
    m_session->OnTimer(TIMER_REQ_STATUS);
    QCOMPARE(m_pty->read(200).toHex(' '), QByteArray("02 88 03 73"));
    QCOMPARE(m_session->replyTimer(), TIMER_REPLY);
    QCOMPARE(m_session->timers().interval(TIMER_REPLY), 300);
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_STATUS); // untouched by the request

    deliver(STATUS_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    QVERIFY(!m_session->timers().isArmed(TIMER_REPLY));
    QCOMPARE(stateText(CH_FLOW), QStringLiteral("等待低点标定"));
    QCOMPARE(stateText(CH_OXYGEN), QStringLiteral("正在高点标定"));
    QCOMPARE(m_session->lowPointNext()[CH_FLOW], 1);
    QCOMPARE(m_session->lampState()[CH_OXYGEN], LAMP_BLINK);
    QCOMPARE(m_status->channels[CH_OXYGEN].buttonEnabled, std::optional<bool>(false));
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_MEASURE);
    QVERIFY(m_session->timers().isArmed(TIMER_REQ_MEASURE));

    m_session->OnTimer(TIMER_REQ_MEASURE);
    QCOMPARE(m_pty->read(200).toHex(' '), QByteArray("02 86 03 75"));
    deliver(MEASURE_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(reading(&MeasurementTexts::oxygen), QStringLiteral("20.90"));
    QCOMPARE(reading(&MeasurementTexts::pressure), QStringLiteral("101.3"));
    QCOMPARE(reading(&MeasurementTexts::temperature), QStringLiteral("-12.5"));
    QCOMPARE(reading(&MeasurementTexts::flowActual), QStringLiteral(" 5.00"));
    QCOMPARE(reading(&MeasurementTexts::flowStd), QStringLiteral(" 4.62"));
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_STATUS);
}

void TestPollCycle::replyAfterStrayBytesInALaterRead()
{
    // Eight junk bytes fill the first 8-byte read; the reply starts the next.
    m_session->pollTimer() = TIMER_REQ_STATUS;
    deliver(QByteArray(8, '\x55') + STATUS_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(stateText(CH_FLOW), QStringLiteral("等待低点标定"));
}

void TestPollCycle::misalignedReplyIsMissedThenRecovered()
{
    m_session->pollTimer() = TIMER_REQ_STATUS;
    deliver(QByteArray(3, '\x55') + STATUS_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(stateText(CH_FLOW), QString());
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_MEASURE);
    // The scan consumed everything; the next aligned reply is found.
    deliver(MEASURE_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(reading(&MeasurementTexts::oxygen), QStringLiteral("20.90"));
}

void TestPollCycle::shortReplyDecodedWithZeros()
{
    m_session->pollTimer() = TIMER_REQ_MEASURE;
    deliver(QByteArray::fromHex("06860d00c8"));
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(reading(&MeasurementTexts::oxygen), QStringLiteral("2.00"));
    QCOMPARE(reading(&MeasurementTexts::pressure), QStringLiteral(" 0.0"));
    QCOMPARE(reading(&MeasurementTexts::flowActual), QStringLiteral(" 0.00"));
}

void TestPollCycle::lateReplyNeverDecoded()
{
    // The status reply arrives after its scan; the measurement scan then
    // finds it, does not recognise it and drops it.
    m_session->pollTimer() = TIMER_REQ_STATUS;
    m_session->OnTimer(TIMER_REPLY);
    deliver(STATUS_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(stateText(CH_FLOW), QString());
    QVERIFY(!m_measurement);
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_STATUS);
}

void TestPollCycle::stoppedCycle()
{
    m_session->pollTimer() = 0;
    deliver(STATUS_REPLY);
    m_session->OnTimer(TIMER_REPLY);
    for (TimerId id : {TIMER_REQ_STATUS, TIMER_REQ_MEASURE, TIMER_REPLY, TIMER_HANDSHAKE})
        QVERIFY(!m_session->timers().isArmed(id));
    QCOMPARE(m_session->pollTimer(), TimerId(0));
    // Nothing was read: the reply still waits in the queue.
    std::uint8_t buffer[8] = {};
    m_session->com().ReadCom(buffer, 8);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 8), STATUS_REPLY);
}

void TestPollCycle::unknownTimerIgnored()
{
    deliver(STATUS_REPLY);
    m_session->pollTimer() = TIMER_REQ_STATUS;
    for (TimerId id : {TimerId(0), TimerId(42), TimerId(87), TimerId(102)})
        m_session->OnTimer(id);
    QCOMPARE(m_pty->read(50), QByteArray());
    QCOMPARE(stateText(CH_FLOW), QString());
    QCOMPARE(m_session->pollTimer(), TIMER_REQ_STATUS);
}

void TestPollCycle::wrongChecksumIsAccepted()
{
    QByteArray damaged = MEASURE_REPLY;
    damaged[13] = char(damaged[13] ^ 0xFF);
    m_session->pollTimer() = TIMER_REQ_MEASURE;
    deliver(damaged);
    m_session->OnTimer(TIMER_REPLY);
    QCOMPARE(reading(&MeasurementTexts::oxygen), QStringLiteral("20.90"));
}

QTEST_MAIN(TestPollCycle)
#include "tst_pollcycle.moc"

// A listener of the wire's bytes that leaves by its connection, as a trace
// or a bench does, must not hang the session; one that comes later hears
// the bytes again.
void TestPollCycle::bytesListenersComeAndGo()
{
    QList<QByteArray> heard;
    for (int round = 0; round < 2; ++round) {
        const auto listening = connect(m_session.get(), &InstrumentSession::bytesWritten,
                                       [&heard](const QByteArray &bytes) { heard << bytes; });
        m_session->pollTimer() = TIMER_REQ_STATUS;
        m_session->OnTimer(TIMER_REQ_STATUS);
        QCOMPARE(m_pty->read(200).toHex(' '), QByteArray("02 88 03 73"));
        QVERIFY(disconnect(listening));
        QCoreApplication::processEvents();
        QCOMPARE(heard.size(), round + 1);
        m_session->timers().killAll();
    }
    QCOMPARE(heard.last().toHex(' '), QByteArray("02 88 03 73"));
}
