// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CQelvoDlg.h"
#include "device/Frames.h"
#include "device/PortMap.h"
#include "platform/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "ui/MyButton.h"

#include <QLineEdit>
#include <QTest>

#include <thread>

namespace {
// Both markers are negative, so neither starts the delayed writer in handshakeAnsweredLate, which
// runs only for delayMs >= 0. With NEVER nothing is written at all; with the other the reply is
// written before the request goes out.
constexpr int NEVER = -1;
constexpr int BEFORE_THE_REQUEST = -2;
const QByteArray HANDSHAKE_REPLY = peer::HandshakeReply();
// Oxygen 20.90, pressure 101.3, temperature -12.5, flows 5.00 and 4.62.
const QByteArray MEASURE_REPLY =
    peer::MeasureReply(2090, 1013, -125, 500, 462);
// Flow waiting for its second point, oxygen first point running.
const QByteArray STATUS_REPLY = peer::StatusReply(0x00, 0x13, 0x00, 0x00);

QString text(CQelvoDlg &dlg, int id)
{
    auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
    return edit ? edit->text() : QStringLiteral("<none>");
}
} // namespace

// The cycle one timer step at a time, OnTimer(id) called directly, against
// a peer scripted on the master side of a pty.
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

private:
    void startWindow();

    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
};

// Qt Test calls this before each test function and each data row, so no bytes, boxes or timer
// state carry over. The COM2 mapping has to stand before the window is built, so that the port
// leads to this pty.
void TestPollCycle::init()
{
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
    PortMap::setDevice(QStringLiteral("COM2"), m_pty->slavePath());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    startWindow();
}

// Without killAll the window's own timers could fire inside QTest::qWait, which runs the event
// loop, and send requests or consume replies between the steps of a test.
void TestPollCycle::startWindow()
{
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    // The steps are driven by hand here.
    m_dlg->timers().killAll();
}

// Teardown runs against the order of init: the window goes while the recorder and the pty it was
// working with still exist, and the mapping is cleared last.
void TestPollCycle::cleanup()
{
    m_dlg.reset();
    m_boxes.reset();
    m_pty.reset();
    PortMap::clear();
}

void TestPollCycle::handshakeAnsweredAtOnce()
{
    QByteArray request;
    // OnTimer(TIMER_HANDSHAKE) blocks the calling thread while it waits for the reply, so the peer
    // has to answer from a thread of its own. It writes only after it has read, so the reply
    // cannot count as stale.
    std::thread peer([this, &request] {
        request = m_pty->read(1000, 4);
        m_pty->write(HANDSHAKE_REPLY);
    });
    m_dlg->OnTimer(TIMER_HANDSHAKE);
    // The join also makes it valid to read request here, since the other thread wrote it through a
    // reference.
    peer.join();
    // The four bytes add up to 0x100, so their low byte is zero: 02 + 80 + 03 + 7b. The requests
    // 02 88 03 73 and 02 86 03 75 further down add up the same way.
    QCOMPARE(request.toHex(' '), QByteArray("02 80 03 7b"));
    QVERIFY(m_boxes->calls().isEmpty());
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_STATUS);
    QCOMPARE(m_dlg->timers().interval(TIMER_REQ_STATUS), 300);
    QCOMPARE(m_dlg->m_blinkTimer, TIMER_BLINK_A);
    QCOMPARE(m_dlg->timers().interval(TIMER_BLINK_A), 1000);
    QVERIFY(!m_dlg->timers().isArmed(TIMER_HANDSHAKE));
}

void TestPollCycle::handshakeAnsweredLate_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("answered");
    // The attempts read at about 300, 600 and 900 ms. A reply at 450 ms is therefore found at 600
    // and one at 750 ms at 900, while one at 1300 ms comes after the last read.
    QTest::newRow("second attempt") << 450 << true;
    QTest::newRow("third attempt") << 750 << true;
    QTest::newRow("after the third") << 1300 << false;
    QTest::newRow("never") << NEVER << false;
    // Stale by the time the request goes out: dropped unread.
    QTest::newRow("pending before the request") << BEFORE_THE_REQUEST << false;
}

// Each attempt waits 300 ms and then reads; a reply that comes while the
// thread sleeps is found by the next attempt.
void TestPollCycle::handshakeAnsweredLate()
{
    QFETCH(int, delayMs);
    QFETCH(bool, answered);
    std::thread peer;
    if (delayMs == BEFORE_THE_REQUEST) {
        m_pty->write(HANDSHAKE_REPLY);
        // Gives the bytes time to reach the slave's queue. If they arrived only after the request
        // had gone out, they would count as its answer and the row would fail.
        QTest::qWait(20);
    }
    // The delay starts just before OnTimer is called, so it is measured from about the moment of
    // the request.
    if (delayMs >= 0)
        peer = std::thread([this, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            m_pty->write(HANDSHAKE_REPLY);
        });
    m_dlg->OnTimer(TIMER_HANDSHAKE);
    // Rows without a delay leave the thread object empty, and joining that would throw. The join
    // has to come before the checks: a failing check returns at once, and destroying a thread that
    // is still joinable ends the program.
    if (peer.joinable())
        peer.join();
    if (answered) {
        QVERIFY(m_boxes->calls().isEmpty());
    } else {
        QCOMPARE(m_boxes->calls().size(), 1);
        const MessageBoxCall &box = m_boxes->calls().first();
        QCOMPARE(box.text, QStringLiteral("通讯失败！"));
        QCOMPARE(box.caption, QStringLiteral("提示"));
        QCOMPARE(box.icon, MessageIcon::Information);
        QCOMPARE(box.owner, m_dlg.get());
    }
    // Polling and blinking start either way.
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_STATUS);
    QVERIFY(m_dlg->timers().isArmed(TIMER_REQ_STATUS));
    QVERIFY(m_dlg->timers().isArmed(TIMER_BLINK_A));
}

// One whole round, status and then measurement. m_pollTimer names the request whose reply is
// awaited; the TIMER_REPLY step uses it to choose what to look for and then moves it to the other
// request.
void TestPollCycle::requestsAlternate()
{
    m_dlg->m_pollTimer = TIMER_REQ_STATUS;
    m_dlg->OnTimer(TIMER_REQ_STATUS);
    QCOMPARE(m_pty->read(200).toHex(' '), QByteArray("02 88 03 73"));
    QCOMPARE(m_dlg->m_replyTimer, TIMER_REPLY);
    QCOMPARE(m_dlg->timers().interval(TIMER_REPLY), 300);
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_STATUS); // untouched by the request

    m_pty->write(STATUS_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QVERIFY(!m_dlg->timers().isArmed(TIMER_REPLY));
    QCOMPARE(text(*m_dlg, 1014), QStringLiteral("等待低点标定"));
    QCOMPARE(text(*m_dlg, 1015), QStringLiteral("正在高点标定"));
    // The flag follows the flow text above: the low point is the next one due. Oxygen has its high
    // point running, so its lamp blinks and its button is disabled.
    QCOMPARE(m_dlg->m_lowPointNext[CH_FLOW], 1);
    QCOMPARE(m_dlg->m_lampState[CH_OXYGEN], LAMP_BLINK);
    QVERIFY(!m_dlg->m_btnOxygenCal->isEnabled());
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_MEASURE);
    QVERIFY(m_dlg->timers().isArmed(TIMER_REQ_MEASURE));

    m_dlg->OnTimer(TIMER_REQ_MEASURE);
    QCOMPARE(m_pty->read(200).toHex(' '), QByteArray("02 86 03 75"));
    m_pty->write(MEASURE_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    // The raw values are scaled by their decimals: 2090 becomes 20.90 and -125 becomes -12.5. The
    // flow fields are five characters wide, which puts a blank in front of 5.00 and 4.62.
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
    QCOMPARE(text(*m_dlg, 1024), QStringLiteral("101.3"));
    QCOMPARE(text(*m_dlg, 1025), QStringLiteral("-12.5"));
    QCOMPARE(text(*m_dlg, 1021), QStringLiteral(" 5.00"));
    QCOMPARE(text(*m_dlg, 1023), QStringLiteral(" 4.62"));
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_STATUS);
}

// No request is sent first: setting m_pollTimer is enough to make the TIMER_REPLY step scan for a
// status reply.
void TestPollCycle::replyAfterStrayBytesInALaterRead()
{
    // Eight junk bytes fill the first 8-byte read; the reply starts the next.
    m_dlg->m_pollTimer = TIMER_REQ_STATUS;
    m_pty->write(QByteArray(8, '\x55') + STATUS_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1014), QStringLiteral("等待低点标定"));
}

// The scan reads eight bytes at a time. The first read holds three junk bytes and the first five
// of the reply, the second only the last three, so neither begins with the reply's head.
void TestPollCycle::misalignedReplyIsMissedThenRecovered()
{
    m_dlg->m_pollTimer = TIMER_REQ_STATUS;
    m_pty->write(QByteArray(3, '\x55') + STATUS_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1014), QString());
    // A scan that finds nothing still moves the cycle on to the next request.
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_MEASURE);
    // The scan consumed everything; the next aligned reply is found.
    m_pty->write(MEASURE_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
}

void TestPollCycle::shortReplyDecodedWithZeros()
{
    m_dlg->m_pollTimer = TIMER_REQ_MEASURE;
    // Only the head and the oxygen bytes arrive: 0x00C8 is 200, shown as 2.00. The bytes that
    // never came count as zero, so the other fields show zero in their own formats.
    m_pty->write(QByteArray::fromHex("06860d00c8"));
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("2.00"));
    QCOMPARE(text(*m_dlg, 1024), QStringLiteral(" 0.0"));
    QCOMPARE(text(*m_dlg, 1021), QStringLiteral(" 0.00"));
}

void TestPollCycle::lateReplyNeverDecoded()
{
    // The status reply arrives after its scan; the measurement scan then
    // finds it, does not recognise it and drops it.
    m_dlg->m_pollTimer = TIMER_REQ_STATUS;
    // This scan finds an empty queue and turns the cycle to the measurement, which is why the
    // status reply written next meets the wrong scan.
    m_dlg->OnTimer(TIMER_REPLY);
    m_pty->write(STATUS_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1014), QString());
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_STATUS);
}

void TestPollCycle::stoppedCycle()
{
    // With m_pollTimer at 0 the TIMER_REPLY step neither reads the port nor arms a timer.
    m_dlg->m_pollTimer = 0;
    m_pty->write(STATUS_REPLY);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    for (TimerId id : {TIMER_REQ_STATUS, TIMER_REQ_MEASURE, TIMER_REPLY, TIMER_HANDSHAKE})
        QVERIFY(!m_dlg->timers().isArmed(id));
    QCOMPARE(m_dlg->m_pollTimer, TimerId(0));
    // Nothing was read: the reply still waits in the queue.
    std::uint8_t buffer[8] = {};
    // Reads past the window's own scan. Had the step above consumed the reply, the buffer would
    // keep its zeros and the comparison would fail.
    m_dlg->m_com.ReadCom(buffer, 8);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 8), STATUS_REPLY);
}

// A reply is left waiting and m_pollTimer is set, so that an id wrongly taken for a known one
// would show: as a request on the wire, a text in the field or a changed m_pollTimer.
void TestPollCycle::unknownTimerIgnored()
{
    m_pty->write(STATUS_REPLY);
    QTest::qWait(20);
    m_dlg->m_pollTimer = TIMER_REQ_STATUS;
    for (TimerId id : {TimerId(0), TimerId(42), TimerId(87), TimerId(102)})
        m_dlg->OnTimer(id);
    QCOMPARE(m_pty->read(50), QByteArray());
    QCOMPARE(text(*m_dlg, 1014), QString());
    QCOMPARE(m_dlg->m_pollTimer, TIMER_REQ_STATUS);
}

void TestPollCycle::wrongChecksumIsAccepted()
{
    QByteArray damaged = MEASURE_REPLY;
    // Byte 13 is the last of the reply. The XOR flips all its bits, so it differs from the right
    // value whatever that is. The write detaches this copy and leaves MEASURE_REPLY as it was.
    damaged[13] = char(damaged[13] ^ 0xFF);
    m_dlg->m_pollTimer = TIMER_REQ_MEASURE;
    m_pty->write(damaged);
    QTest::qWait(20);
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
}

QTEST_MAIN(TestPollCycle)
#include "tst_pollcycle.moc"
