// SPDX-License-Identifier: GPL-3.0-or-later

// The tool against the simulated instrument, over a real pty, with the
// window's real timers: what the technician sees when the instrument
// talks, misbehaves, calibrates and restarts.
#include "app/CQelvoDlg.h"
#include "app/SimulatorLauncher.h"
#include "protocol/Frames.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "ui/MyButton.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString text(CQelvoDlg &dlg, int id)
{
    auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
    return edit ? edit->text() : QStringLiteral("<none>");
}

using Texts = QList<std::pair<int, QString>>;
} // namespace

Q_DECLARE_METATYPE(Texts)

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void windowFollowsTheInstrument_data();
    void windowFollowsTheInstrument();
    void lateAnswersAreNeverDecoded();
    void silentInstrument();
    void twoPointCalibrationRunsThrough();
    void simulatorRestartsOnTheSameLink();

private:
    void startWindow(const QString &device);

    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
    SimulatorLauncher m_simulator;
};

void TestEndToEnd::startWindow(const QString &device)
{
    PortMap::setDevice(QStringLiteral("COM2"), device);
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    m_dlg->show();
}

void TestEndToEnd::cleanup()
{
    m_dlg.reset();
    m_boxes.reset();
    m_simulator.stop();
    PortMap::clear();
}

void TestEndToEnd::windowFollowsTheInstrument_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<int>("preheatLamp");

    const QString ok = QStringLiteral("正常");
    QTest::newRow("normal")
        << QStringList{"--steady", "--preheat", "0"}
        << Texts{{1026, "20.90"}, {1024, "101.3"}, {1025, "25.0"}, {1021, " 5.00"},
                 {1005, ok}, {1006, ok}, {1007, ok}, {1008, ok}, {1014, ""}, {1016, ""}}
        << int(LAMP_GREEN);
    QTest::newRow("cold and abnormal, still preheating")
        << QStringList{"--steady", "--temperature", "-12.5", "--abnormal", "flow,oxygen,temperature", "--preheat", "60"}
        << Texts{{1025, "-12.5"}, {1005, "低量程"}, {1006, "不正常"}, {1007, ok}, {1008, "不正常"}}
        << int(LAMP_BLINK);
    // The tool does not look at the checksum, and recovers after stray bytes.
    QTest::newRow("bad checksums") << QStringList{"--steady", "--bad-checksum", "--preheat", "0"}
                                   << Texts{{1026, "20.90"}, {1024, "101.3"}} << int(LAMP_GREEN);
    QTest::newRow("stray bytes") << QStringList{"--steady", "--stray", "37", "--preheat", "0"}
                                 << Texts{{1026, "20.90"}, {1025, "25.0"}} << int(LAMP_GREEN);
}

void TestEndToEnd::windowFollowsTheInstrument()
{
    QFETCH(QStringList, options);
    QFETCH(Texts, texts);
    QFETCH(int, preheatLamp);

    QString error;
    QVERIFY2(m_simulator.start(options, error), qPrintable(error));
    startWindow(m_simulator.devicePath());
    for (const auto &[id, expected] : texts)
        QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, id), expected, 5000);
    QCOMPARE(m_dlg->m_lampState[CH_PREHEAT], preheatLamp);
    QVERIFY(m_boxes->calls().isEmpty());
}

// Answers 400 ms after each request come after the scan; each scan finds
// only the previous request's answer, which it does not take.
void TestEndToEnd::lateAnswersAreNeverDecoded()
{
    QString error;
    QVERIFY2(m_simulator.start({"--steady", "--late", "--preheat", "0"}, error), qPrintable(error));
    startWindow(m_simulator.devicePath());
    // Until two late answers of each kind have been read, and dropped.
    QByteArray read;
    connect(&m_dlg->session(), &InstrumentSession::bytesRead, this, [&read](const QByteArray &bytes) { read += bytes; });
    QSignalSpy measurements(&m_dlg->session(), &InstrumentSession::measurementDecoded);
    QSignalSpy statuses(&m_dlg->session(), &InstrumentSession::statusDecoded);
    const auto answers = [&read](std::uint8_t command) {
        return read.count(QByteArray(1, char(FRAME_ACK)) + char(command));
    };
    QTRY_VERIFY_WITH_TIMEOUT(answers(CMD_READ_MEASURE) >= 2 && answers(CMD_READ_STATUS) >= 2, 10000);
    QCOMPARE(measurements.size(), 0);
    QCOMPARE(statuses.size(), 0);
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));
    QCOMPARE(text(*m_dlg, 1024), QStringLiteral("0.0"));
    // The handshake waits longer: its second attempt finds the late answer.
    QVERIFY(m_boxes->calls().isEmpty());
}

void TestEndToEnd::silentInstrument()
{
    QString error;
    QVERIFY2(m_simulator.start({"--silent"}, error), qPrintable(error));
    startWindow(m_simulator.devicePath());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("通讯失败！")}, 5000);
    const MessageBoxCall call = m_boxes->calls().first();
    QCOMPARE(call.caption, QStringLiteral("提示"));
    QCOMPARE(call.icon, MessageIcon::Information);
    // Polling goes on regardless, and nothing changes.
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->session().timers().isArmed(TIMER_REPLY) || m_dlg->session().timers().isArmed(TIMER_REQ_MEASURE), 3000);
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("0.00"));
}

// The instrument carries a pressure calibration through both points; the
// window follows it with texts, the lamp, the button and the flag.
void TestEndToEnd::twoPointCalibrationRunsThrough()
{
    QString error;
    QVERIFY2(m_simulator.start({"--steady", "--preheat", "0", "--cal-seconds", "1.5", "--hold-seconds", "2"}, error),
             qPrintable(error));
    startWindow(m_simulator.devicePath());
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1024), QStringLiteral("101.3"), 5000);
    QCOMPARE(m_dlg->m_lowPointNext[CH_PRESSURE], 0);

    auto send = [this](std::uint8_t code, int v) {
        const CalibrationFrame frame = CalibrationFrameFor(code, v);
        m_dlg->m_com.WriteCom(frame.data(), static_cast<std::int32_t>(frame.size()));
    };
    send(CMD_PRES_CAL_HIGH, 1100);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("正在高点标定"), 3000);
    QCOMPARE(m_dlg->m_lampState[CH_PRESSURE], LAMP_BLINK);
    QVERIFY(!m_dlg->m_btnPresCal->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("等待低点标定"), 4000);
    QCOMPARE(m_dlg->m_lampState[CH_PRESSURE], LAMP_GREEN);
    QCOMPARE(m_dlg->m_lowPointNext[CH_PRESSURE], 1);
    QVERIFY(m_dlg->m_btnPresCal->isEnabled());

    send(CMD_PRES_CAL_LOW, 900);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("正在低点标定"), 3000);
    QVERIFY(!m_dlg->m_btnPresCal->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("标定成功"), 4000);
    QCOMPARE(m_dlg->m_lowPointNext[CH_PRESSURE], 0);
    QVERIFY(m_dlg->m_btnPresCal->isEnabled());
    // The other channels were not touched.
    QCOMPARE(text(*m_dlg, 1014), QString());
    QCOMPARE(m_dlg->m_lampState[CH_FLOW], LAMP_GREEN);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QString(), 6000);
}

// The simulator is restarted on the same link while the tool runs, as an
// adapter is pulled and plugged back: the tool finds the device again by
// itself, with no box and nothing done in the window.
void TestEndToEnd::simulatorRestartsOnTheSameLink()
{
    QTemporaryDir directory;
    const QString link = directory.filePath(QStringLiteral("ttyQELVO"));
    const QString program = QString::fromLocal8Bit(qgetenv("QELVO_BINARY_DIR")) + QStringLiteral("/qelvo-sim");
    auto startSimulator = [&](QProcess &process, const QString &oxygen) {
        process.start(program, {"--link", link, "--steady", "--preheat", "0", "--oxygen", oxygen});
        return process.waitForReadyRead(5000) && QFileInfo::exists(link);
    };
    QProcess first;
    QVERIFY(startSimulator(first, QStringLiteral("20.9")));
    startWindow(link);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("20.90"), 5000);

    first.terminate();
    QVERIFY(first.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->m_com.isLost(), 3000);
    QProcess second;
    QVERIFY(startSimulator(second, QStringLiteral("19.5")));
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1026), QStringLiteral("19.50"), 5000);
    QCOMPARE(m_dlg->m_comboPort->currentText(), QStringLiteral("COM2"));
    QVERIFY(m_boxes->calls().isEmpty());
    m_dlg.reset();
    second.terminate();
    QVERIFY(second.waitForFinished(5000));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
