// SPDX-License-Identifier: GPL-3.0-or-later

// A bad cable, a pulled adapter and a noisy line, with the window's real
// timers running against a peer scripted in the test.
#include "app/CQelvoDlg.h"
#include "platform/MessageBox.h"
#include "session/PortMap.h"
#include "session/PortWatcher.h"
#include "session/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "support/ScriptedPeer.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// The same instrument, noting the first command that reaches it.
ScriptedPeer::Answer noteFirst(std::atomic<int> &first, int oxygen)
{
    return [&first, answer = instrument(oxygen)](std::uint8_t command) {
        int none = -1;
        first.compare_exchange_strong(none, command);
        return answer(command);
    };
}

// A path that leads to a device, as /dev/serial/by-id/... does: it can go
// away and come back leading to another one.
class DeviceLink
{
public:
    QString path() const { return m_directory.filePath(QStringLiteral("ttyQELVO")); }
    bool pointAt(const PtyPair &pty)
    {
        remove();
        return QFile::link(pty.slavePath(), path());
    }
    void remove() { QFile::remove(path()); }

private:
    QTemporaryDir m_directory;
};

// An instrument on a pty of its own, reached through a link or at the
// pty's own path.
class Line
{
public:
    Line(bool throughLink, ScriptedPeer::Answer answer)
        : m_throughLink(throughLink)
        , m_peer(m_pty, std::move(answer))
    {
        if (throughLink)
            m_link.pointAt(m_pty);
    }
    bool isValid() const { return m_pty.isValid() && (!m_throughLink || QFileInfo::exists(m_link.path())); }
    QString path() const { return m_throughLink ? m_link.path() : m_pty.slavePath(); }
    PtyPair &pty() { return m_pty; }
    ScriptedPeer &peer() { return m_peer; }
    DeviceLink &link() { return m_link; }
    int requests() const { return m_peer.requests(0x80) + m_peer.requests(0x86) + m_peer.requests(0x88); }
    // As a pulled adapter: the instrument is gone with its device.
    void pull()
    {
        m_peer.stop();
        m_pty.closeMaster();
    }

private:
    bool m_throughLink;
    DeviceLink m_link;
    PtyPair m_pty;
    ScriptedPeer m_peer;
};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

// How the line goes away, and what comes back at its path.
enum class Loss { Pulled, PathGone, HungUp };
enum class Back { Instrument, MuteInstrument, SameLine };
Q_DECLARE_METATYPE(Loss)
Q_DECLARE_METATYPE(Back)

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void queuedBytesAcrossScans_data();
    void queuedBytesAcrossScans();
    void deviceVanishesThenPortChangeRecovers();
    void lostLine_data();
    void lostLine();
    void sameBoxIsNeverShownTwiceAtOnce();
    void goneDuringTheHandshakeIsNoFailedHandshake();
    void floodOfRandomBytes();
    void oneByteNoiseStaysBounded();

private:
    void startWindow();
    void startOn(Line &line);
    void expectQuiet();

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
};

// The window stays up, shows no box, keeps its last reading and spins no
// loop while there is nothing to talk to: over the watcher's next look for
// the device and at least one whole poll cycle.
void TestFaults::expectQuiet()
{
    auto *watcher = m_dlg->session().findChild<PortWatcher *>();
    QVERIFY(watcher);
    auto *looks = watcher->findChild<QTimer *>();
    QVERIFY(looks);
    QSignalSpy looked(looks, &QTimer::timeout);
    QSignalSpy steps(&m_dlg->session(), &InstrumentSession::stepFinished);
    const double before = cpuSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(!looked.isEmpty() && steps.size() >= 4, 10000);
    const double spent = cpuSeconds() - before;
    QVERIFY2(spent < 0.5, qPrintable(QStringLiteral("%1 s of CPU over a poll cycle").arg(spent)));
    QVERIFY(m_boxes->calls().isEmpty());
    QVERIFY(m_dlg->isVisible());
}

void TestFaults::startWindow()
{
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    m_dlg->show();
}

// The window on COM2, polling the instrument on `line`.
void TestFaults::startOn(Line &line)
{
    QVERIFY(line.isValid());
    PortMap::setDevice(QStringLiteral("COM2"), line.path());
    startWindow();
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("20.90"), 5000);
}

void TestFaults::cleanup()
{
    m_dlg.reset();
    m_boxes.reset();
    PortMap::clear();
}

void TestFaults::queuedBytesAcrossScans_data()
{
    QTest::addColumn<QByteArray>("queued");
    QTest::addColumn<QString>("flowState");
    QTest::addColumn<QString>("oxygen");
    // Of 1000 bytes of junk the newest are kept, and the reply behind them
    // lies at the start of a status scan's last read.
    QTest::newRow("reply behind much junk") << QByteArray(1000, '\x55') + peer::StatusReply(0x01, 0, 0, 0)
                                            << QStringLiteral("低量程") << QStringLiteral("0.00");
    // What follows a recognised reply stays for the next scan.
    QTest::newRow("two replies at once") << peer::StatusReply(0x01, 0, 0, 0) + peer::MeasureReply(1234, 0, 0, 0, 0)
                                         << QStringLiteral("低量程") << QStringLiteral("12.34");
}

// A status scan and the measurement scan after it, on what was queued
// before them.
void TestFaults::queuedBytesAcrossScans()
{
    QFETCH(QByteArray, queued);
    QFETCH(QString, flowState);
    QFETCH(QString, oxygen);
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    startWindow();
    m_dlg->session().timers().killAll();

    pty.write(queued);
    QTRY_COMPARE(m_dlg->m_com.backlog(), std::min(queued.size(), MyCom::BACKLOG_SIZE));
    m_dlg->m_pollTimer = TIMER_REQ_STATUS;
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1005), flowState);
    m_dlg->session().timers().killAll();
    m_dlg->m_pollTimer = TIMER_REQ_MEASURE;
    m_dlg->OnTimer(TIMER_REPLY);
    QCOMPARE(text(*m_dlg, 1026), oxygen);
    QCOMPARE(m_dlg->m_com.backlog(), qsizetype(0));
}

// The adapter is pulled, and while the tool waits for it the technician
// picks another port: the wait ends there, and the old path coming back
// later is left alone.
void TestFaults::deviceVanishesThenPortChangeRecovers()
{
    Line com2(true, instrument(2090));
    Line com3(false, instrument(1875));
    QVERIFY(com3.isValid());
    PortMap::setDevice(QStringLiteral("COM3"), com3.path());
    startOn(com2);

    com2.pull();
    com2.link().remove();
    expectQuiet();
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));

    // The technician picks the adapter's new name.
    QTest::keyClick(m_dlg->m_comboPort->lineEdit(), Qt::Key_Down);
    QCOMPARE(m_dlg->m_comboPort->currentText(), QStringLiteral("COM3"));
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("18.75"), 5000);
    QVERIFY(m_boxes->calls().isEmpty());

    PtyPair back;
    ScriptedPeer later(back, instrument(1500));
    QVERIFY(com2.link().pointAt(back));
    expectQuiet();
    QCOMPARE(later.requests(0x80) + later.requests(0x86) + later.requests(0x88), 0);
    QCOMPARE(m_dlg->m_com.devicePath(), com3.path());
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("18.75"));
}

void TestFaults::lostLine_data()
{
    QTest::addColumn<bool>("throughLink"); // else at the pty's own path
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<Back>("back");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("adapter pulled") << true << Loss::Pulled << Back::Instrument << true;
    // The device itself still answers, but its path is gone.
    QTest::newRow("path gone") << true << Loss::PathGone << Back::Instrument << true;
    // A USB adapter's driver hangs the line up when it is pulled, and the
    // line reads as ended rather than failing; a by-id link stays.
    QTest::newRow("hung-up line") << true << Loss::HungUp << Back::SameLine << true;
    // At its plain path a pseudo-terminal that hung up is not taken back,
    // even where the same one is still there: its number could be another
    // program's by now.
    QTest::newRow("hung-up pseudo-terminal") << false << Loss::HungUp << Back::SameLine << false;
    // Nobody asked for the handshake: the console says it, no box holds the
    // cycle, and the poll goes on.
    QTest::newRow("back without a handshake") << true << Loss::Pulled << Back::MuteInstrument << true;
}

// Gone, the device is closed at once and nothing goes out; back at the
// same path, it is opened again with the handshake first, and the poll
// goes on, with no box and no action by the technician.
void TestFaults::lostLine()
{
    QFETCH(bool, throughLink);
    QFETCH(Loss, loss);
    QFETCH(Back, back);
    QFETCH(bool, reopened);
    Line before(throughLink, instrument(2090));
    startOn(before);
    QCOMPARE(before.peer().requests(0x80), 1);

    if (!reopened) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is gone .*does not come back")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("is there again but is not taken: a pseudo-terminal")));
    }
    const double cpuBefore = cpuSeconds();
    if (loss == Loss::HungUp) {
        if (!before.pty().hangUp())
            QSKIP("hanging up a line is not permitted here");
    } else {
        if (loss == Loss::Pulled)
            before.pull();
        before.link().remove();
    }
    if (back == Back::SameLine && reopened) {
        QTRY_COMPARE_WITH_TIMEOUT(before.peer().requests(0x80), 2, 5000);
        const double spent = cpuSeconds() - cpuBefore;
        QVERIFY2(spent < 0.5, qPrintable(QStringLiteral("%1 s of CPU until the line was opened again").arg(spent)));
        const int polls = before.peer().requests(0x86);
        QTRY_VERIFY_WITH_TIMEOUT(before.peer().requests(0x86) > polls, 5000);
        QVERIFY(m_boxes->calls().isEmpty());
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->m_com.isLost(), 3000);
    QVERIFY(!m_dlg->m_com.isOpen());
    const int requestsWhenGone = before.requests();
    expectQuiet();
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
    QCOMPARE(before.requests(), requestsWhenGone);
    if (!reopened) {
        QVERIFY(!m_dlg->m_com.isOpen());
        return;
    }

    PtyPair after;
    std::atomic<int> firstCommand{-1};
    const bool mute = back == Back::MuteInstrument;
    ScriptedPeer second(after, [mute, answer = noteFirst(firstCommand, 1875)](std::uint8_t command) {
        const QByteArray reply = answer(command);
        return mute && command == 0x80 ? QByteArray() : reply;
    });
    if (mute)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("came back but did not answer the handshake")));
    QVERIFY(before.link().pointAt(after));
    QTRY_COMPARE_WITH_TIMEOUT(second.requests(0x80), 1, 5000);
    QCOMPARE(firstCommand.load(), 0x80);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("18.75"), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(second.requests(0x88) >= 2 && second.requests(0x86) >= 2, 5000);
    QCOMPARE(second.requests(0x80), 1);
    QVERIFY(m_dlg->m_com.isOpen());
    QVERIFY(m_boxes->calls().isEmpty());

    if (mute) {
        // A port the technician chooses still tells when it does not answer.
        PortMap::setDevice(QStringLiteral("COM3"), before.link().path());
        QTest::keyClick(m_dlg->m_comboPort->lineEdit(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("通讯失败！")}, 8000);
    }
}

// The real box, no recorder: asked for again while it is up (in its own
// event loop, as a second pull would), the same box is not stacked.
void TestFaults::sameBoxIsNeverShownTwiceAtOnce()
{
    const auto boxesUp = [] {
        QList<QMessageBox *> boxes;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                boxes << box;
        }
        return boxes;
    };
    const auto show = [] {
        return ShowMessageBox(nullptr, QStringLiteral("通讯失败！"), QStringLiteral("提示"), MessageIcon::Information);
    };
    qsizetype most = 0;
    QTimer::singleShot(50, [&] {
        QTimer::singleShot(50, [&] {
            most = boxesUp().size();
            for (QMessageBox *box : boxesUp())
                box->accept();
        });
        QCOMPARE(show(), IDOK);
    });
    QCOMPARE(show(), IDOK);
    QCOMPARE(most, 1);
    QVERIFY(boxesUp().isEmpty());
}

// The handshake's request finds the device gone: the tool waits for it
// rather than telling the technician that the instrument did not answer.
void TestFaults::goneDuringTheHandshakeIsNoFailedHandshake()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    startWindow();
    m_dlg->session().timers().killAll();
    pty.closeMaster();
    m_dlg->OnTimer(TIMER_HANDSHAKE);
    QVERIFY(m_dlg->m_com.isLost());
    QVERIFY(m_boxes->calls().isEmpty());
    // The cycle runs on, on nothing, until the device is back.
    QVERIFY(m_dlg->session().timers().isArmed(TIMER_REQ_STATUS));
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
// faster than any line: the tool holds at most its newest bytes, whatever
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
    // Held bytes are looked at whenever more arrive, for as long as a
    // measurement and a status scan take with noise beside them.
    QSerialPort *port = m_dlg->m_com.handle();
    qint64 held = 0;
    const QMetaObject::Connection looking = connect(&m_dlg->m_com, &MyCom::arrived, this, [&] {
        held = std::max(held, m_dlg->m_com.backlog() + port->bytesAvailable());
    });
    const int measures = peer.requests(0x86);
    const int statuses = peer.requests(0x88);
    QTRY_VERIFY_WITH_TIMEOUT(
        peer.requests(0x86) > measures && peer.requests(0x88) > statuses && sent > 4 * MyCom::READ_CHUNK_SIZE, 10000);
    disconnect(looking);
    noisy = false;
    noise.join();
    QVERIFY2(held <= MyCom::BACKLOG_SIZE, qPrintable(QStringLiteral("%1 bytes held").arg(held)));
    QVERIFY2(sent > 2 * MyCom::READ_CHUNK_SIZE, qPrintable(QStringLiteral("only %1 bytes of noise").arg(sent)));
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));

    peer.setAnswer(instrument(2090));
    const int measureRequestsAtEnd = peer.requests(0x86);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("20.90"), 10000);
    QVERIFY(peer.requests(0x86) <= measureRequestsAtEnd + 1);
    QVERIFY(m_boxes->calls().isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
