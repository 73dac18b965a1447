// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CQelvoDlg.h"
#include "calibration/SubDialog.h"
#include "platform/DialogTemplate.h"
#include "session/InstrumentSession.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/CalibrationDialogDriver.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <tuple>

namespace {
// Prompts expected in label 1027, compared character for character, full-width colon included.
// Pressure, oxygen and flow take the high point first, temperature the low one. With the flag at 0
// the first three therefore show HIGH_FIRST, while temperature shows HIGH_AFTER_LOW; with it at 1
// they show LOW_AFTER_HIGH and temperature LOW_FIRST.
const QString HIGH_FIRST = QStringLiteral("请输入高量程标定点的值：");
const QString LOW_AFTER_HIGH = QStringLiteral("高量程校准成功，请输入低量程标定点值：");
const QString LOW_FIRST = QStringLiteral("请输入低量程标定点的值：");
const QString HIGH_AFTER_LOW = QStringLiteral("低量程校准成功，请输入高量程标定点值：");
const QString ZERO_PROMPT = QStringLiteral("按下确定键后开始氧气调零");

QString labelText(const SubDialog &dlg, int id)
{
    auto *label = qobject_cast<QLabel *>(FindControl(&dlg, id));
    return label ? label->text() : QStringLiteral("<none>");
}

// Uses key events instead of setText(), so the entry's own input handling takes part. An empty
// text leaves the box cleared, which the rejection rows for "" rely on.
void type(SubDialog &dlg, int id, const QString &text)
{
    auto *entry = qobject_cast<QLineEdit *>(FindControl(&dlg, id));
    QVERIFY(entry);
    // As a technician does: select all, clear, type.
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, text);
}

} // namespace

// Each calibration from the press of its button to the bytes the
// instrument receives, over a real pty.
class TestCalibrationProcedures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sendsOneFrame_data();
    void sendsOneFrame();
    void cancelSendsNothing_data();
    void cancelSendsNothing();
    void rejectedEntrySendsNothing_data();
    void rejectedEntrySendsNothing();
    void pollingGoesOnWhileDialogIsOpen();

private:
    // Presses the button and runs `drive` on the dialog it opens.
    void press(int button, const std::function<void(SubDialog &)> &drive);

    // Members are destroyed in reverse order, so even without cleanup() the dialog goes before the
    // recorder and the pty it uses.
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
    // Everything the session wrote to the line since init(): a write is
    // done before the press returns, so no waiting proves its absence.
    QByteArray m_written;
};

void TestCalibrationProcedures::initTestCase()
{
    // Done once, before init() builds the first dialog.
    InstallFontSubstitutes();
}

void TestCalibrationProcedures::init()
{
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
    // COM2 has to point at the pty before OnInitDialog(), because the port is expected to be open
    // right after it.
    PortMap::setDevice(QStringLiteral("COM2"), m_pty->slavePath());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    QVERIFY(m_dlg->m_com.isOpen());
    m_written.clear();
    // Connected only after the dialog has started up, so nothing written during start-up is
    // counted. Each test has a new dialog and so needs a new connection.
    connect(&m_dlg->session(), &InstrumentSession::bytesWritten, this,
            [this](const QByteArray &bytes) { m_written += bytes; });
    // The line carries only what the calibrations send, unless a test
    // starts the poll cycle itself.
    m_dlg->session().timers().killAll();
    m_dlg->show();
}

void TestCalibrationProcedures::cleanup()
{
    // Reverse order of init(): the dialog lets go of the line before the pty behind it disappears.
    // The port map is static and outlives these objects, so it has to be cleared by hand.
    m_dlg.reset();
    m_boxes.reset();
    m_pty.reset();
    PortMap::clear();
}

void TestCalibrationProcedures::press(int button, const std::function<void(SubDialog &)> &drive)
{
    // A failed check returns only from the function or lambda it stands in. If no dialog comes up,
    // the test is marked as failed, but the code after press() in the caller still runs.
    QVERIFY2(PressAndDrive(qobject_cast<MyButton *>(m_dlg->GetDlgItem(button)), drive), "no calibration dialog came up");
}

void TestCalibrationProcedures::sendsOneFrame_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("channel"); // -1: zeroing, no flag
    QTest::addColumn<int>("flag");
    QTest::addColumn<QStringList>("entries"); // boxes 1005, 1006, ...
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QByteArray>("frame");

    // A frame is 02, a command byte, a length, the value with its high byte first, and a check
    // byte. The length counts all bytes but the last, and the check byte brings the sum to 0
    // modulo 256. Here 100 is sent in tenths as 1000 = 03 e8; 02+a4+05+03+e8 ends in 96, and 96+6a
    // makes 100 in hex.
    QTest::newRow("pressure high point") << 1013 << CH_PRESSURE << 0 << QStringList{"100"}
                                         << QStringLiteral("压力标定") << HIGH_FIRST
                                         << QByteArray("02 a4 05 03 e8 6a");
    QTest::newRow("pressure low point") << 1013 << CH_PRESSURE << 1 << QStringList{"101.3"}
                                        << QStringLiteral("压力标定") << LOW_AFTER_HIGH
                                        << QByteArray("02 a5 05 03 f5 5c");
    // Oxygen goes out in hundredths: 20.9 becomes 2090 = 08 2a.
    QTest::newRow("oxygen high point") << 1010 << CH_OXYGEN << 0 << QStringList{"20.9"}
                                       << QStringLiteral("氧气标定") << HIGH_FIRST
                                       << QByteArray("02 a2 05 08 2a 25");
    // A zero byte inside the frame goes out too.
    QTest::newRow("oxygen low point, 2.3 truncated") << 1010 << CH_OXYGEN << 1 << QStringList{"2.3"}
                                                     << QStringLiteral("氧气标定") << LOW_AFTER_HIGH
                                                     << QByteArray("02 a3 05 00 e5 71");
    // 25.05 in tenths is 250.5, cut to 250 = 00 fa. For temperature the flag at 1 selects the
    // first step, not the second.
    QTest::newRow("temperature low point first") << 1012 << CH_TEMPERATURE << 1 << QStringList{"25.05"}
                                                 << QStringLiteral("温度标定") << LOW_FIRST
                                                 << QByteArray("02 a8 05 00 fa 57");
    QTest::newRow("temperature high point") << 1012 << CH_TEMPERATURE << 0 << QStringList{"300"}
                                            << QStringLiteral("温度标定") << HIGH_AFTER_LOW
                                            << QByteArray("02 a9 05 0b b8 8d");
    QTest::newRow("flow high point") << 1009 << CH_FLOW << 0 << QStringList{"60", "101.32", "20", "20"}
                                     << QStringLiteral("流量标定") << HIGH_FIRST
                                     << QByteArray("02 a6 05 00 64 ef");
    // The expected value fits 600/60 × 101.32/100 × (273.15+25)/(273.15+20) = 10.30, sent in
    // hundredths as 1030 = 04 06. In the row above, the pressure and temperature factors are both
    // 1, which leaves 60/60 = 1.00, or 100 = 00 64.
    QTest::newRow("flow low point") << 1009 << CH_FLOW << 1 << QStringList{"600", "100", "25", "20"}
                                    << QStringLiteral("流量标定") << LOW_AFTER_HIGH
                                    << QByteArray("02 a7 05 04 06 48");
    // No value is sent, so the length is 3 and the frame has four bytes.
    QTest::newRow("zeroing, confirmed only") << 1011 << -1 << 0 << QStringList{} << QStringLiteral("氧化锆调零")
                                             << ZERO_PROMPT << QByteArray("02 a1 03 5a");
}

void TestCalibrationProcedures::sendsOneFrame()
{
    QFETCH(int, button);
    QFETCH(int, channel);
    QFETCH(int, flag);
    QFETCH(QStringList, entries);
    QFETCH(QString, title);
    QFETCH(QString, prompt);
    QFETCH(QByteArray, frame);

    // Setting the flag directly reaches the second step without running the first. Zeroing has no
    // channel, and -1 must not be used as an index.
    if (channel >= 0)
        m_dlg->m_lowPointNext[channel] = flag;
    press(button, [&](SubDialog &dlg) {
        QCOMPARE(dlg.windowTitle(), title);
        QCOMPARE(labelText(dlg, 1027), prompt);
        QVERIFY(labelText(dlg, 1028).startsWith(QStringLiteral("   仪器")));
        // Zeroing uses the same dialog with its first entry box hidden.
        QCOMPARE(FindControl(&dlg, 1005)->isVisible(), channel >= 0);
        for (int i = 0; i < entries.size(); ++i)
            type(dlg, 1005 + i, entries[i]);
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
    });
    QCOMPARE(m_written.toHex(' '), frame); // exactly one frame
    // The line above checks what the session wrote, this one what came out at the other end of the
    // pty. The hex text has one space fewer than it has bytes, hence the + 1.
    QCOMPARE(m_pty->read(500, frame.count(' ') + 1).toHex(' '), frame);
    QVERIFY(m_boxes->calls().isEmpty());
    if (channel >= 0)
        QCOMPARE(m_dlg->m_lowPointNext[channel], flag); // never written here
}

void TestCalibrationProcedures::cancelSendsNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("how");
    QTest::newRow("pressure, cancel button") << 1013 << QStringLiteral("button");
    QTest::newRow("oxygen, escape") << 1010 << QStringLiteral("escape");
    QTest::newRow("temperature, close box") << 1012 << QStringLiteral("close");
    QTest::newRow("flow, cancel button") << 1009 << QStringLiteral("button");
    QTest::newRow("zeroing, cancel button") << 1011 << QStringLiteral("button");
}

void TestCalibrationProcedures::cancelSendsNothing()
{
    QFETCH(int, button);
    QFETCH(QString, how);
    press(button, [&](SubDialog &dlg) {
        for (int id = 1005; id <= 1008; ++id) {
            // Zeroing shows no entry box, the single-value calibrations one and flow all four, so
            // one loop serves them all. 50 is a valid entry, so it is the cancelling and not a
            // rejection that keeps the line quiet.
            if (FindControl(&dlg, id)->isVisible())
                type(dlg, id, QStringLiteral("50"));
        }
        if (how == QLatin1String("button"))
            QTest::mouseClick(dlg.m_cancelButton, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(FindControl(&dlg, 1005), Qt::Key_Escape);
        else
            dlg.close();
        QVERIFY(!dlg.isVisible());
    });
    QCOMPARE(m_written, QByteArray());
    QCOMPARE(m_pty->read(0), QByteArray());
    QVERIFY(m_boxes->calls().isEmpty());
}

void TestCalibrationProcedures::rejectedEntrySendsNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("box"); // empty: the rejection hint instead
    // 700 lies within the box's bounds of 0 to 1000, so no message box appears. In hundredths it
    // is 70000, more than the 65535 two bytes can hold, and the hint in the dialog reports that.
    QTest::newRow("oxygen above 655.35 %") << 1010 << QStringList{"700"} << QString();
    QTest::newRow("flow: standard flow below 1") << 1009 << QStringList{"0.5", "100", "20", "20"} << QString();
    // At -273.15 the divisor 273.15 + T becomes zero. The refusal comes as the hint, not as a
    // message about a range.
    QTest::newRow("flow: standard temperature -273.15") << 1009 << QStringList{"60", "101.32", "20", "-273.15"}
                                                         << QString();
    // Each entry is within its bounds, but together they give about 7870, or 787,000 in
    // hundredths, far beyond two bytes.
    QTest::newRow("flow: too large for the frame") << 1009 << QStringList{"1000", "1", "1000", "0"} << QString();
    QTest::newRow("pressure: letters") << 1013 << QStringList{"abc"} << QStringLiteral("Enter a number.");
    QTest::newRow("temperature: nan") << 1012 << QStringList{"nan"} << QStringLiteral("Enter a number.");
    QTest::newRow("pressure: out of range") << 1013 << QStringList{"1000.5"}
                                            << QStringLiteral("Enter a number between 0 and 1000.");

    // Every entry box against the entries no number can be read from, and
    // against values just outside its bounds.
    const QString unreadable = QStringLiteral("Enter a number.");
    const QStringList badEntries{"", "   ", "abc", "nan", "inf", "-inf", "1e999"};
    const std::pair<int, const char *> singles[] = {{1010, "oxygen"}, {1012, "temperature"}, {1013, "pressure"}};
    for (const auto &[button, name] : singles) {
        for (const QString &entry : badEntries)
            QTest::addRow("%s: \"%s\"", name, qPrintable(entry)) << button << QStringList{entry} << unreadable;
        QTest::addRow("%s: below 0", name) << button << QStringList{"-0.01"}
                                           << QStringLiteral("Enter a number between 0 and 1000.");
    }
    // The same entries that give a valid frame for the high point, so the one box replaced below
    // is the sole reason for the rejection.
    const QStringList goodFlow{"60", "101.32", "20", "20"};
    for (int box = 0; box < 4; ++box) {
        for (const QString &entry : badEntries) {
            QStringList entries = goodFlow;
            entries[box] = entry;
            QTest::addRow("flow box %d: \"%s\"", 1005 + box, qPrintable(entry)) << 1009 << entries << unreadable;
        }
    }
    // The values lie a hundredth outside the bounds. Only the third box goes below zero, down to
    // -100.
    const std::tuple<int, const char *, const char *> outside[] = {
        {0, "1000.01", "Enter a number between 0 and 1000."},
        {0, "-0.01", "Enter a number between 0 and 1000."},
        {1, "1000.01", "Enter a number between 0 and 1000."},
        {1, "-0.01", "Enter a number between 0 and 1000."},
        {2, "1000.01", "Enter a number between -100 and 1000."},
        {2, "-100.01", "Enter a number between -100 and 1000."},
    };
    for (const auto &[box, entry, message] : outside) {
        QStringList entries = goodFlow;
        entries[box] = QString::fromLatin1(entry);
        QTest::addRow("flow box %d: %s", 1005 + box, entry) << 1009 << entries << QString::fromLatin1(message);
    }
}

// Nothing reaches the instrument, and the dialog stays open with the
// reason; the technician can still cancel.
void TestCalibrationProcedures::rejectedEntrySendsNothing()
{
    QFETCH(int, button);
    QFETCH(QStringList, entries);
    QFETCH(QString, box);
    press(button, [&](SubDialog &dlg) {
        // Read before anything is typed, to show later that a message box leaves the hint as it
        // was.
        const QString hint = labelText(dlg, 1028);
        for (int i = 0; i < entries.size(); ++i)
            type(dlg, 1005 + i, entries[i]);
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        // Checked while the dialog is still open, and again after the cancel, so that a frame sent
        // by either click would be noticed.
        QCOMPARE(m_written, QByteArray());
        if (box.isEmpty()) {
            QVERIFY(m_boxes->calls().isEmpty());
            QCOMPARE(labelText(dlg, 1028), QStringLiteral("   请输入正确参数，否则不能进行标定！"));
        } else {
            // Exactly one box: a single rejected entry must not set off further messages.
            QCOMPARE(m_boxes->texts(), QStringList{box});
            QCOMPARE(labelText(dlg, 1028), hint);
        }
        // The dialog is modal and a rejection keeps it open, so it has to be closed here for the
        // press to return.
        QTest::mouseClick(dlg.m_cancelButton, Qt::LeftButton);
    });
    QCOMPARE(m_written, QByteArray());
    QCOMPARE(m_pty->read(0), QByteArray());
}

// The poll cycle runs on inside the dialog's modal loop, and a status
// reply that moves the flag meanwhile does not change the step already
// chosen by the press.
void TestCalibrationProcedures::pollingGoesOnWhileDialogIsOpen()
{
    QCOMPARE(m_dlg->m_lowPointNext[CH_FLOW], 0);
    // init() stopped all timers, so the status poll is started again here, before the press, and
    // has to fire while the dialog is open.
    m_dlg->m_pollTimer = m_dlg->SetTimer(TIMER_REQ_STATUS, 300);
    press(1009, [&](SubDialog &dlg) {
        // Waits with the event loop turning, as the modal loop would.
        QByteArray request;
        // Each try adds what has arrived since the last one, so a request that comes in pieces is
        // still put together.
        QTRY_VERIFY_WITH_TIMEOUT((request += m_pty->read(1)).size() >= 4, 2000);
        QCOMPARE(request.toHex(' '), QByteArray("02 88 03 73"));
        // Flow waiting for its second point.
        m_pty->write(QByteArray::fromHex("068807001000005b"));
        QTRY_COMPARE(m_dlg->m_lowPointNext[CH_FLOW], 1);
        auto *state = qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(1014));
        QCOMPARE(state->text(), QStringLiteral("等待低点标定"));
        // The flag is now 1, yet the open dialog still asks for the high point.
        QCOMPARE(labelText(dlg, 1027), HIGH_FIRST);
        // The timers have to stop before the drain. The other way round, one more status request
        // could slip in between and be read below ahead of the calibration frame.
        m_dlg->session().timers().killAll();
        m_pty->drain();
        const QStringList entries = {"60", "101.32", "20", "20"};
        for (int i = 0; i < entries.size(); ++i)
            type(dlg, 1005 + i, entries[i]);
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    });
    // Command a6 is the high point; had the dialog followed the changed flag, it would be a7. This
    // reads the pty rather than m_written, which also holds the status requests.
    QCOMPARE(m_pty->read(500, 6).toHex(' '), QByteArray("02 a6 05 00 64 ef"));
}

// Real widgets are shown and clicked, so this needs a full QApplication.
QTEST_MAIN(TestCalibrationProcedures)
#include "tst_calibrationprocedures.moc"
