// SPDX-License-Identifier: GPL-3.0-or-later

// The line as the window and qelvo-cli leave it while they poll, and
// replies that come late, with the window's real timers against a peer
// scripted in the test.
#include "app/CQelvoDlg.h"
#include "session/PortMap.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "support/ScriptedPeer.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <termios.h>

namespace {
const QString LOW_RANGE = QStringLiteral("低量程");
const QString NORMAL = QStringLiteral("正常");

QString text(CQelvoDlg &dlg, int id)
{
    auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
    return edit ? edit->text() : QStringLiteral("<none>");
}

// Oxygen 43.71 and pressure 488.1: fields 0x1113 and 0x1311, whose bytes
// XON and XOFF a line with IXON on would swallow.
ScriptedPeer::Answer instrument()
{
    return [](std::uint8_t command) -> QByteArray {
        switch (command) {
        case 0x80:
            return peer::HandshakeReply();
        case 0x86:
            return peer::MeasureReply(0x1113, 0x1311, 250, 500, 462);
        case 0x88:
            return peer::StatusReply(0x01, 0, 0, 0); // the flow at its low range
        default:
            return {};
        }
    };
}

termios lineOf(const PtyPair &pty)
{
    termios tio{};
    ::tcgetattr(pty.masterFd(), &tio); // the master reads the slave's settings
    return tio;
}
} // namespace

class TestLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void flowControlKeptWhilePolling_data();
    void flowControlKeptWhilePolling();
    void lateStatusReplies_data();
    void lateStatusReplies();
};

void TestLine::cleanup()
{
    PortMap::clear();
}

void TestLine::flowControlKeptWhilePolling_data()
{
    QTest::addColumn<bool>("window");
    QTest::newRow("the window") << true;
    QTest::newRow("qelvo-cli watch") << false;
}

// A line set to RTS/CTS and XOFF before the tool opens it keeps both
// while it is polled, with XON off, and the replies' bytes 0x11 and 0x13
// still come through. On a pty the flags act on nothing: this shows that
// they are kept.
void TestLine::flowControlKeptWhilePolling()
{
    QFETCH(bool, window);
    PtyPair pty;
    termios before = lineOf(pty);
    before.c_cflag |= CRTSCTS;
    before.c_iflag |= IXOFF;
    QCOMPARE(::tcsetattr(pty.masterFd(), TCSANOW, &before), 0);
    ScriptedPeer peer(pty, instrument());

    MessageBoxRecorder boxes;
    std::unique_ptr<CQelvoDlg> dlg;
    QProcess cli;
    QTemporaryDir folder;
    QByteArray out;
    if (window) {
        PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
        dlg = std::make_unique<CQelvoDlg>();
        dlg->OnInitDialog();
        dlg->show();
    } else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        cli.setProcessEnvironment(env);
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo-cli"),
                  {"watch", "--device", pty.slavePath(), "--format", "csv"});
        QVERIFY(cli.waitForStarted(5000));
        connect(&cli, &QProcess::readyReadStandardOutput, this, [&] { out += cli.readAllStandardOutput(); });
    }
    const auto shown = [&] {
        return window ? text(*dlg, 1026) == QLatin1String("43.71") && text(*dlg, 1024) == QLatin1String("488.1")
                      : out.contains("43.71") && out.contains("488.1");
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown() && peer.requests(0x86) >= 3, 15000);

    const termios polled = lineOf(pty);
    QVERIFY(polled.c_cflag & CRTSCTS);
    QVERIFY(polled.c_iflag & IXOFF);
    QCOMPARE(polled.c_iflag & (IXON | IXANY), tcflag_t(0));
    if (!window) {
        cli.terminate();
        QVERIFY(cli.waitForFinished(5000));
    }
    QVERIFY(boxes.calls().isEmpty());
}

void TestLine::lateStatusReplies_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("shown");
    QTest::newRow("0.1 s: its own scan") << 100 << true;
    // After the measurement request and before its reply: in front of it
    // at the measurement scan, which then misses both.
    QTest::newRow("0.45 s: misaligns the measurement scan") << 450 << false;
    // After the measurement reply: left behind it for the next status scan.
    QTest::newRow("0.7 s: behind the measurement reply") << 700 << true;
    QTest::newRow("1.0 s: before the next status request") << 1000 << true;
    QTest::newRow("1.2 s: with the next status request") << 1200 << true;
    QTest::newRow("1.6 s: misaligns the next measurement scan") << 1600 << false;
}

// The instrument answers the measurement request at once and the status
// request late. What is queued stays for the next scan, so a status reply
// that is in front of the queue there is read within two cycles, and one
// that lies in front of a measurement reply makes the scan drop both.
void TestLine::lateStatusReplies()
{
    QFETCH(int, delayMs);
    QFETCH(bool, shown);
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    ScriptedPeer peer(pty, instrument());
    peer.setDelay(0x88, delayMs);
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    QCOMPARE(text(dlg, 1005), NORMAL);

    // Two cycles from the first status request: its scan and the next
    // one have passed once the third status request is out, and the
    // measurement scan after that too once the third measurement request is.
    QTRY_VERIFY_WITH_TIMEOUT(text(dlg, 1005) == LOW_RANGE || peer.requests(0x86) >= 3, 20000);
    QCOMPARE(text(dlg, 1005), shown ? LOW_RANGE : NORMAL);
    if (!shown) {
        // Nor later: every late reply meets a measurement reply.
        QTRY_VERIFY_WITH_TIMEOUT(text(dlg, 1005) == LOW_RANGE || peer.requests(0x86) >= 5, 20000);
        QCOMPARE(text(dlg, 1005), NORMAL);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(text(dlg, 1026), QStringLiteral("43.71"), 5000);
    }
    QVERIFY(boxes.calls().isEmpty());
}

QTEST_MAIN(TestLine)
#include "tst_line.moc"
