// A bad cable, a pulled adapter and a noisy line, with the window's real
// timers running against a peer scripted in the test.
#include "app/CQelvoDlg.h"
#include "device/PortMap.h"
#include "platform/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "support/ScriptedPeer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {
QString text(CQelvoDlg &dlg, int id)
{
    auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
    return edit ? edit->text() : QStringLiteral("<none>");
}

// A well-behaved instrument whose oxygen reading is `oxygen` hundredths.
ScriptedPeer::Answer instrument(int oxygen)
{
    return [oxygen](std::uint8_t command) -> QByteArray {
        switch (command) {
        case 0x80:
            return peer::HandshakeReply();
        case 0x86:
            return peer::MeasureReply(oxygen, 1013, 250, 500, 462);
        case 0x88:
            return peer::StatusReply(0, 0, 0, 0);
        default:
            return {};
        }
    };
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void scanConsumesAtMostItsReads_data();
    void scanConsumesAtMostItsReads();
    void deviceVanishesThenPortChangeRecovers();
    void floodOfRandomBytes();
    void oneByteNoiseStaysBounded();

private:
    void startWindow();

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
};

void TestFaults::startWindow()
{
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    m_dlg->show();
}

void TestFaults::cleanup()
{
    m_dlg.reset();
    m_boxes.reset();
    PortMap::clear();
}

void TestFaults::scanConsumesAtMostItsReads_data()
{
    QTest::addColumn<int>("pollTimer");
    QTest::addColumn<int>("consumed");
    QTest::newRow("measurement scan") << int(TIMER_REQ_MEASURE) << 20 * 14;
    QTest::newRow("status scan") << int(TIMER_REQ_STATUS) << 20 * 8;
}

// Junk is dropped a scan's worth at a time and never more, so a reply
// behind it is still there for a later scan.
void TestFaults::scanConsumesAtMostItsReads()
{
    QFETCH(int, pollTimer);
    QFETCH(int, consumed);
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    startWindow();
    m_dlg->timers().killAll();

    const QByteArray junk(1000, '\x55');
    pty.write(junk + peer::MeasureReply(1234, 0, 0, 0, 0));
    QSerialPort *port = m_dlg->m_com.handle();
    auto arrived = [port] {
        port->waitForReadyRead(10);
        return port->bytesAvailable();
    };
    QTRY_COMPARE(arrived(), qint64(junk.size() + 14));

    m_dlg->m_pollTimer = pollTimer;
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(port->bytesAvailable(), qint64(junk.size() + 14 - consumed));
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));
}

void TestFaults::deviceVanishesThenPortChangeRecovers()
{
    PtyPair com2;
    PtyPair com3;
    PortMap::setDevice(QStringLiteral("COM2"), com2.slavePath());
    PortMap::setDevice(QStringLiteral("COM3"), com3.slavePath());
    ScriptedPeer first(com2, instrument(2090));
    ScriptedPeer second(com3, instrument(1875));
    startWindow();
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("20.90"), 5000);

    // The adapter is pulled.
    first.stop();
    com2.closeMaster();
    const double before = cpuSeconds();
    QTest::qWait(3000);
    const double spent = cpuSeconds() - before;
    // A spinning read loop would take the whole core.
    QVERIFY2(spent < 0.5, qPrintable(QStringLiteral("%1 s of CPU in 3 s").arg(spent)));
    QVERIFY(m_boxes->calls().isEmpty());
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
    QVERIFY(m_dlg->isVisible());

    // The technician picks the adapter's new name.
    QTest::keyClick(m_dlg->m_comboPort->lineEdit(), Qt::Key_Down);
    QCOMPARE(m_dlg->m_comboPort->currentText(), QStringLiteral("COM3"));
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("18.75"), 5000);
    QVERIFY(m_boxes->calls().isEmpty());
}

// The peer answers every request with noise for a while, more than a scan
// consumes. The cycle keeps going, decodes nothing out of the noise, and
// once the noise stops reads the instrument at the next request: what was
// left of the noise is dropped, not worked through a scan at a time.
void TestFaults::floodOfRandomBytes()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    QRandomGenerator random(7);
    auto noise = [&random](std::uint8_t command) -> QByteArray {
        if (command == 0x80)
            return peer::HandshakeReply();
        QByteArray bytes(400, Qt::Uninitialized);
        for (char &b : bytes)
            b = static_cast<char>(random.bounded(0x07, 0x100)); // never a reply's first byte
        return bytes;
    };
    ScriptedPeer peer(pty, noise);
    startWindow();
    QTRY_VERIFY_WITH_TIMEOUT(peer.requests(0x86) >= 3, 10000);
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));
    QCOMPARE(text(*m_dlg, 1014), QString());

    peer.setAnswer(instrument(2090));
    const int measureRequestsAtEnd = peer.requests(0x86);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("20.90"), 20000);
    // The one in flight may still have been answered with noise.
    QVERIFY2(peer.requests(0x86) <= measureRequestsAtEnd + 2,
             qPrintable(QStringLiteral("%1 measurement requests after the noise")
                            .arg(peer.requests(0x86) - measureRequestsAtEnd)));
    QVERIFY(m_boxes->calls().isEmpty());
}

// Unasked noise, one byte per write as a UART's driver delivers it and
// faster than any line: the tool holds at most its bound of it, whatever
// the peer sends, and reads the instrument at the first request after it.
void TestFaults::oneByteNoiseStaysBounded()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    ScriptedPeer peer(pty, [](std::uint8_t command) { return command == 0x80 ? peer::HandshakeReply() : QByteArray(); });
    startWindow();
    QTRY_VERIFY_WITH_TIMEOUT(peer.requests(0x86) >= 1, 10000);

    std::atomic<bool> noisy{true};
    std::atomic<qint64> sent{0};
    std::thread noise([&] {
        QRandomGenerator random(11);
        while (noisy) {
            pty.write(QByteArray(1, static_cast<char>(random.bounded(0x07, 0x100))));
            ++sent;
            ::usleep(20);
        }
    });
    QSerialPort *port = m_dlg->m_com.handle();
    qint64 held = 0;
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(3000)) {
        QTest::qWait(5);
        held = std::max(held, port->bytesAvailable());
    }
    noisy = false;
    noise.join();
    QVERIFY2(held <= MyCom::QUEUE_SIZE, qPrintable(QStringLiteral("%1 bytes held").arg(held)));
    QVERIFY2(sent > 2 * MyCom::QUEUE_SIZE, qPrintable(QStringLiteral("only %1 bytes of noise").arg(sent)));
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));

    peer.setAnswer(instrument(2090));
    const int measureRequestsAtEnd = peer.requests(0x86);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("20.90"), 10000);
    QVERIFY(peer.requests(0x86) <= measureRequestsAtEnd + 1);
    QVERIFY(m_boxes->calls().isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
