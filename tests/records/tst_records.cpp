// SPDX-License-Identifier: GPL-3.0-or-later

// What the tool keeps of a run beside its window: the calibration journal,
// the readings record, the wire trace and the trend, each fed as the tool
// feeds it, through the window's signals and the port's tap.
#include "app/CommandLine.h"
#include "app/CQelvoDlg.h"
#include "app/RunRecorders.h"
#include "app/SimulatorLauncher.h"
#include "calibration/SubDialog.h"
#include "platform/DialogTemplate.h"
#include "protocol/Frames.h"
#include "protocol/LogLine.h"
#include "session/CalibrationJournal.h"
#include "session/CsvFile.h"
#include "session/Logging.h"
#include "session/PortMap.h"
#include "session/ReadingsRecord.h"
#include "session/WindowTimers.h"
#include "support/CalibrationDialogDriver.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "support/ScriptedPeer.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"
#include "ui/TrendWindow.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {
QString text(CQelvoDlg &dlg, int id)
{
    auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
    return edit ? edit->text() : QStringLiteral("<none>");
}

// A reader for what the tool writes, quotes and all.
QList<QStringList> readCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString all = QString::fromUtf8(file.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < all.size() && all[i + 1] == QLatin1Char('"'))
                field += all[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

QByteArray hexOf(const CalibrationFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), frame.size()).toHex(' ').toUpper();
}

// Standard error, caught for the time this lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = ::open(m_dir.filePath(QStringLiteral("stderr")).toLocal8Bit().constData(),
                        O_CREAT | O_RDWR | O_TRUNC, 0600);
        ::dup2(m_file, 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            ::close(m_file);
            m_saved = -1;
        }
        QFile file(m_dir.filePath(QStringLiteral("stderr")));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QTemporaryDir m_dir;
    int m_saved = -1;
    int m_file = -1;
};

const QRegularExpression LOCAL_TIME(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
} // namespace

Q_DECLARE_METATYPE(QList<QStringList>)

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void csvRows_data();
    void csvRows();
    void existingCsvIsAppendedTo();
    void journalOutcomes_data();
    void journalOutcomes();
    void journalEndsPendingPoints_data();
    void journalEndsPendingPoints();
    void journalOfACalibrationAndAZeroing();
    void unwritableJournal_data();
    void unwritableJournal();
    void recordShowsWhatTheWindowShows();
    void traceMatchesTheSimulatorsLog();
    void trendFollowsAndClosesWhilePolling();
    void trendKeepsTenMinutes();

private:
    void startWindow(const QString &device, const CommandLineOptions &options = {});
    void press(int button, const std::function<void(SubDialog &)> &drive);
    void calibrate(int button, const QString &entry);

    std::unique_ptr<QTemporaryDir> m_data; // XDG_DATA_HOME of each test
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<RunRecorders> m_recorders;
    std::unique_ptr<CQelvoDlg> m_dlg;
    SimulatorLauncher m_simulator;
};

void TestRecords::initTestCase()
{
    // The lines on standard error read as the tool writes them.
    InstallLogging(QStringLiteral("qelvo"));
    InstallFontSubstitutes();
}

void TestRecords::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    qputenv("XDG_DATA_HOME", m_data->path().toLocal8Bit());
}

void TestRecords::cleanup()
{
    m_dlg.reset();
    m_recorders.reset();
    m_boxes.reset();
    m_simulator.stop();
    PortMap::clear();
}

void TestRecords::startWindow(const QString &device, const CommandLineOptions &options)
{
    PortMap::setDevice(QStringLiteral("COM2"), device);
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_recorders = std::make_unique<RunRecorders>();
    QString error;
    QVERIFY2(m_recorders->open(options, error), qPrintable(error));
    m_dlg = std::make_unique<CQelvoDlg>();
    m_recorders->attach(*m_dlg);
    m_dlg->OnInitDialog();
    m_dlg->show();
}

void TestRecords::press(int button, const std::function<void(SubDialog &)> &drive)
{
    QVERIFY2(PressAndDrive(qobject_cast<MyButton *>(m_dlg->GetDlgItem(button)), drive), "no calibration dialog came up");
}

// Types into the focused entry, as a technician does, and confirms.
void TestRecords::calibrate(int button, const QString &entry)
{
    press(button, [&](SubDialog &dlg) {
        if (!entry.isEmpty()) {
            auto *box = qobject_cast<QLineEdit *>(FindControl(&dlg, 1005));
            box->selectAll();
            QTest::keyClicks(box, entry);
        }
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    });
}

void TestRecords::csvRows_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QStringList{"a", "1.5", ""} << QByteArray("a,1.5,\n");
    QTest::newRow("comma") << QStringList{"/dev/a,b"} << QByteArray("\"/dev/a,b\"\n");
    QTest::newRow("quote") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\n");
    QTest::newRow("line break") << QStringList{"a\nb", "c"} << QByteArray("\"a\nb\",c\n");
    QTest::newRow("edge blanks") << QStringList{" 5.00"} << QByteArray("\" 5.00\"\n");
    QTest::newRow("UTF-8") << QStringList{"标定成功", "℃"} << QString::fromUtf8("标定成功,℃\n").toUtf8();
}

void TestRecords::csvRows()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    QCOMPARE(CsvFile::formatRow(fields), line);
}

void TestRecords::existingCsvIsAppendedTo()
{
    const QString path = m_data->filePath(QStringLiteral("rows.csv"));
    QString error;
    for (const QString &value : {QStringLiteral("first"), QStringLiteral("second")}) {
        CsvFile file(path, {QStringLiteral("h")});
        QVERIFY2(file.append({value}, true, error), qPrintable(error));
    }
    QCOMPARE(readCsv(path), (QList<QStringList>{{"h"}, {"first"}, {"second"}}));
    QVERIFY(LOCAL_TIME.match(CsvFile::timestamp(QDateTime::currentDateTime())).hasMatch());
}

void TestRecords::journalOutcomes_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("before"); // the channel's code when the frame goes out; -1: no reply yet
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("endsAt"); // the reply of `after` that ends the point; -1: none
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("key");
    const int high = int(CalibrationPoint::High);
    const int low = int(CalibrationPoint::Low);
    const int zeroing = int(CalibrationPoint::Zeroing);
    const QString noCalibration = QStringLiteral("ended without an outcome: the channel shows no calibration");
    QTest::newRow("first point waits for the second")
        << CH_PRESSURE << high << 0 << QList<int>{3, 3, 1, 1} << 2 << QStringLiteral("等待低点标定")
        << QStringLiteral("waiting_second");
    QTest::newRow("second point done") << CH_PRESSURE << low << 1 << QList<int>{12, 4, 4} << 1
                                       << QStringLiteral("标定成功") << QStringLiteral("success");
    QTest::newRow("second point failed") << CH_FLOW << low << 1 << QList<int>{12, 8} << 1 << QStringLiteral("标定失败")
                                         << QStringLiteral("failure");
    QTest::newRow("first point refused at once") << CH_OXYGEN << high << 0 << QList<int>{8} << 0
                                                 << QStringLiteral("标定失败") << QStringLiteral("failure");
    // The instrument still reports the end of the previous calibration.
    QTest::newRow("a leftover success is not the outcome")
        << CH_PRESSURE << low << 4 << QList<int>{4, 4, 12, 4} << 3 << QStringLiteral("标定成功")
        << QStringLiteral("success");
    QTest::newRow("no reply before the frame") << CH_PRESSURE << low << -1 << QList<int>{4, 4, 12, 4} << 3
                                               << QStringLiteral("标定成功") << QStringLiteral("success");
    QTest::newRow("temperature starts low") << CH_TEMPERATURE << low << 0 << QList<int>{3, 1} << 1
                                            << QStringLiteral("等待高点标定") << QStringLiteral("waiting_second");
    QTest::newRow("zeroing") << CH_O2ZERO << zeroing << 0 << QList<int>{3, 1} << 1 << QStringLiteral("调零成功")
                             << QStringLiteral("success");
    QTest::newRow("zeroing failed after a leftover failure")
        << CH_O2ZERO << zeroing << 2 << QList<int>{2, 3, 2} << 2 << QStringLiteral("调零失败")
        << QStringLiteral("failure");
    QTest::newRow("still running") << CH_PRESSURE << high << 0 << QList<int>{3, 3} << -1 << QString() << QString();
    // A later success is not pinned on a point whose channel went idle.
    QTest::newRow("running, then idle") << CH_PRESSURE << high << 0 << QList<int>{3, 0, 3, 4} << 1 << noCalibration
                                        << QStringLiteral("none");
    QTest::newRow("never started") << CH_FLOW << high << 0 << QList<int>{0, 0, 4} << 1 << noCalibration
                                   << QStringLiteral("none");
    QTest::newRow("a leftover success, then idle") << CH_OXYGEN << low << 4 << QList<int>{0, 0} << 1 << noCalibration
                                                   << QStringLiteral("none");
    QTest::newRow("zeroing never started") << CH_O2ZERO << zeroing << 1 << QList<int>{1, 0, 0, 1} << 1
                                           << noCalibration << QStringLiteral("none");
}

// Which status reply ends a point, for the channels' different fields.
void TestRecords::journalOutcomes()
{
    QFETCH(int, channel);
    QFETCH(int, point);
    QFETCH(int, before);
    QFETCH(QList<int>, after);
    QFETCH(int, endsAt);
    QFETCH(QString, outcome);
    QFETCH(QString, key);
    const auto status = [channel](int code) {
        int b4 = 0, b5 = 0, b6 = 0;
        if (channel == CH_OXYGEN)
            b4 = code;
        else if (channel == CH_FLOW)
            b4 = code << 4;
        else if (channel == CH_PRESSURE)
            b5 = code;
        else if (channel == CH_O2ZERO)
            b5 = code << 4;
        else
            b6 = code;
        const QByteArray reply = peer::StatusReply(0, b4, b5, b6);
        return DecodeStatus(reinterpret_cast<const std::uint8_t *>(reply.constData()));
    };
    const QString path = m_data->filePath(QStringLiteral("journal.csv"));
    CalibrationJournal journal(path);
    if (before >= 0)
        journal.statusDecoded(status(before));
    journal.frameSent({channel, QStringLiteral("procedure"), CalibrationPoint(point), {}, std::nullopt, "\x02", "COM2",
                       "/dev/x"});
    for (int i = 0; i < after.size(); ++i) {
        journal.statusDecoded(status(after[i]));
        journal.flush();
        const QList<QStringList> outcomes = readCsv(path).mid(2);
        QCOMPARE(outcomes.size(), endsAt >= 0 && i >= endsAt ? 1 : 0);
        if (!outcomes.isEmpty()) {
            QCOMPARE(outcomes[0].value(4), (QStringList{"high", "low", "zeroing"}.value(point)));
            QCOMPARE(outcomes[0].mid(8), (QStringList{outcome, key}));
        }
    }
}

void TestRecords::journalEndsPendingPoints_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("why");
    QTest::newRow("port changed") << QStringLiteral("port_changed") << QStringLiteral("another port was chosen");
    QTest::newRow("port lost") << QStringLiteral("port_lost") << QStringLiteral("the port was lost");
    QTest::newRow("tool stopped") << QStringLiteral("stopped") << QStringLiteral("the tool stopped");
}

// Every point still pending ends without an outcome, once, and what the
// channel shows next (another instrument's, perhaps) is no point's.
void TestRecords::journalEndsPendingPoints()
{
    QFETCH(QString, event);
    QFETCH(QString, why);
    const auto status = [](int pressure, int zeroing) {
        const QByteArray reply = peer::StatusReply(0, 0, pressure | zeroing << 4, 0);
        return DecodeStatus(reinterpret_cast<const std::uint8_t *>(reply.constData()));
    };
    const QString path = m_data->filePath(QStringLiteral("journal.csv"));
    {
        CalibrationJournal journal(path);
        journal.statusDecoded(status(0, 0));
        journal.frameSent({CH_PRESSURE, QStringLiteral("p"), CalibrationPoint::High, {}, 1000, "\x02", "COM2", "/dev/a"});
        journal.frameSent({CH_O2ZERO, QStringLiteral("z"), CalibrationPoint::Zeroing, {}, std::nullopt, "\x02", "COM2",
                           "/dev/a"});
        journal.statusDecoded(status(3, 3));
        if (event == QLatin1String("port_changed"))
            journal.portChanged();
        else if (event == QLatin1String("port_lost"))
            journal.portLost();
        else
            journal.stopped();
        journal.statusDecoded(status(4, 1));
        journal.statusDecoded(status(4, 1));
        journal.portLost();
        journal.stopped();
    }
    const QList<QStringList> rows = readCsv(path);
    QCOMPARE(rows.size(), 5);
    for (const QStringList &row : rows.mid(3)) {
        QCOMPARE(row.size(), CalibrationJournal::header().size());
        QCOMPARE(row.mid(1, 2), (QStringList{"COM2", "/dev/a"}));
        QCOMPARE(row.mid(8), (QStringList{QStringLiteral("ended without an outcome: ") + why, event}));
    }
    QCOMPARE(QStringList({rows[3][4], rows[4][4]}), (QStringList{"high", "zeroing"}));
}

// A two-point pressure calibration and a zeroing against the simulator,
// started through the window, on a device whose path needs quoting.
void TestRecords::journalOfACalibrationAndAZeroing()
{
    QString error;
    QVERIFY2(m_simulator.start({"--steady", "--preheat", "0", "--cal-seconds", "1", "--hold-seconds", "3"}, error),
             qPrintable(error));
    const QString device = m_data->filePath(QStringLiteral("tty,\"sim\""));
    QVERIFY(QFile::link(m_simulator.devicePath(), device));
    startWindow(device);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1024), QStringLiteral("101.3"), 5000);

    calibrate(1013, QStringLiteral("110"));
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("等待低点标定"), 5000);
    calibrate(1013, QStringLiteral("90.5"));
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("标定成功"), 5000);
    calibrate(1011, QString());
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1016), QStringLiteral("调零成功"), 5000);

    const QString journal = m_data->filePath(QStringLiteral("qelvo/calibrations.csv"));
    QList<QStringList> rows = readCsv(journal);
    QCOMPARE(rows.value(0), CalibrationJournal::header());
    for (const QStringList &row : rows.mid(1)) {
        QVERIFY2(LOCAL_TIME.match(row.value(0)).hasMatch(), qPrintable(row.value(0)));
        QCOMPARE(row.mid(1, 2), (QStringList{"COM2", device}));
    }
    QList<QStringList> rest;
    for (const QStringList &row : rows.mid(1))
        rest << row.mid(3);
    const QString pressure = QStringLiteral("压力标定");
    const QString zeroing = QStringLiteral("氧化锆调零");
    const QList<QStringList> expected{
        {pressure, "high", "110 kPa", "1100", hexOf(CalibrationFrameFor(CMD_PRES_CAL_HIGH, 1100)), "", ""},
        {pressure, "high", "", "", "", QStringLiteral("等待低点标定"), "waiting_second"},
        {pressure, "low", "90.5 kPa", "905", hexOf(CalibrationFrameFor(CMD_PRES_CAL_LOW, 905)), "", ""},
        {pressure, "low", "", "", "", QStringLiteral("标定成功"), "success"},
        {zeroing, "zeroing", "", "", "02 A1 03 5A", "", ""},
        {zeroing, "zeroing", "", "", "", QStringLiteral("调零成功"), "success"},
    };
    QCOMPARE(rest, expected);
}

void TestRecords::unwritableJournal_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("its folder is a file") << QStringLiteral("file");
    QTest::newRow("the journal is a folder") << QStringLiteral("folder");
    QTest::newRow("read-only folder") << QStringLiteral("read-only");
}

// The frame still goes out, and the technician's console gets one line.
void TestRecords::unwritableJournal()
{
    QFETCH(QString, how);
    const QString folder = m_data->filePath(QStringLiteral("qelvo"));
    if (how == QLatin1String("file")) {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/calibrations.csv")));
    } else {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    PtyPair pty;
    QVERIFY(pty.isValid());
    startWindow(pty.slavePath());
    m_dlg->session().timers().killAll(); // only the calibration on the line

    StderrCapture err;
    calibrate(1013, QStringLiteral("100"));
    // With no poll step to follow, the row is tried within a second.
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorders->journal().hasWaitingRows(), 3000);
    const QByteArray console = err.restore();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(pty.read(1000, 6).toHex(' ').toUpper(), hexOf(CalibrationFrameFor(CMD_PRES_CAL_HIGH, 1000)));
    QCOMPARE(console.count('\n'), 1);
    QVERIFY2(console.startsWith("qelvo: cannot write the calibration journal: "), console.constData());
    QVERIFY(m_boxes->calls().isEmpty());
}

// Known replies from a scripted peer: every row holds what the window
// shows, the readings as numbers.
void TestRecords::recordShowsWhatTheWindowShows()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QByteArray measure = peer::MeasureReply(5, 1013, -125, 65535, 462);
    // Flow on its low range and waiting for the second point, oxygen's
    // first point and the zeroing running, temperature done.
    const QByteArray status = peer::StatusReply(0x01, 0x13, 0x30, 0x04);
    ScriptedPeer instrument(pty, [&](std::uint8_t command) {
        return command == CMD_HANDSHAKE ? peer::HandshakeReply()
            : command == CMD_READ_MEASURE ? measure
            : command == CMD_READ_STATUS  ? status
                                          : QByteArray();
    });
    const QString path = m_data->filePath(QStringLiteral("readings.csv"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier run\n");
    }
    CommandLineOptions options;
    options.record = path;
    startWindow(pty.slavePath(), options);
    QTRY_VERIFY_WITH_TIMEOUT(instrument.requests(CMD_READ_MEASURE) >= 2 && instrument.requests(CMD_READ_STATUS) >= 2,
                             8000);
    QTest::qWait(400); // the last reply decoded
    m_dlg->session().timers().killAll();

    const QList<QStringList> rows = readCsv(path);
    QCOMPARE(rows.value(0), QStringList{"an earlier run"});
    QVERIFY(rows.size() >= 5);
    const QStringList shown{text(*m_dlg, 1026), text(*m_dlg, 1024), text(*m_dlg, 1025), text(*m_dlg, 1021),
                            text(*m_dlg, 1023)};
    QCOMPARE(shown, (QStringList{"0.05", "101.3", "-12.5", "655.35", " 4.62"}));
    QStringList numbers;
    for (const QString &s : shown)
        numbers << s.trimmed();
    QStringList states;
    for (int id : {1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018})
        states << text(*m_dlg, id);
    QCOMPARE(states, (QStringList{"低量程", "正常", "正常", "正常", "等待低点标定", "正在高点标定", "正在调零",
                                  "标定成功", ""}));
    QStringList lamps;
    for (int channel : {CH_PREHEAT, CH_FLOW, CH_OXYGEN, CH_TEMPERATURE, CH_PRESSURE, CH_O2ZERO})
        lamps << (m_dlg->m_lampState[channel] == LAMP_BLINK ? "blinking" : "green");
    QCOMPARE(lamps, (QStringList{"green", "green", "blinking", "green", "green", "blinking"}));

    // The first reply is the status reply: no readings yet.
    QCOMPARE(rows[1].size(), ReadingsRecord::header().size());
    QCOMPARE(rows[1].mid(1, 6), (QStringList{"status", "", "", "", "", ""}));
    for (const QStringList &row : rows.mid(2)) {
        QCOMPARE(row.size(), ReadingsRecord::header().size());
        QVERIFY(LOCAL_TIME.match(row[0]).hasMatch());
        QCOMPARE(row.mid(2, 5), numbers);
        QCOMPARE(row.mid(7, 9), states);
        QCOMPARE(row.mid(16), lamps);
    }
}

// The tool's own trace and the simulator's log of the same run hold the
// same bytes, in the same order, each from its own side.
void TestRecords::traceMatchesTheSimulatorsLog()
{
    const QString bin = qEnvironmentVariable("QELVO_BINARY_DIR");
    const QString link = m_data->filePath(QStringLiteral("ttyQELVO"));
    const QString tracePath = m_data->filePath(QStringLiteral("wire.log"));
    QProcess simulator;
    simulator.start(bin + QStringLiteral("/qelvo-sim"), {"--log", "--link", link, "--preheat", "0"});
    QVERIFY(simulator.waitForReadyRead(5000));

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_data->path());
    tool.setProcessEnvironment(environment);
    tool.start(bin + QStringLiteral("/qelvo"), {"--port", "COM2=" + link, "--trace", tracePath});
    const auto traceLines = [&] {
        QFile trace(tracePath);
        return trace.open(QIODevice::ReadOnly) ? trace.readAll().count('\n') : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(traceLines() >= 12, 15000);
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    QTest::qWait(300); // whatever the tool sent last has been logged
    simulator.terminate();
    QVERIFY(simulator.waitForFinished(5000));

    const auto streams = [](const QByteArray &text, QByteArray &tx, QByteArray &rx) {
        for (const QByteArray &line : text.split('\n')) {
            LogLine parsed;
            if (LogLine::parse(line, parsed))
                (parsed.received ? rx : tx) += parsed.bytes;
        }
    };
    QFile trace(tracePath);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray traceText = trace.readAll();
    for (const QByteArray &line : traceText.split('\n')) {
        LogLine parsed;
        QVERIFY2(line.isEmpty() || LogLine::parse(line, parsed), line.constData());
    }
    QByteArray toolSent, toolRead, simSent, simRead;
    streams(traceText, toolSent, toolRead);
    streams(simulator.readAllStandardOutput(), simSent, simRead);
    QVERIFY(toolSent.startsWith(QByteArray::fromHex("02 80 03 7B")));
    QCOMPARE(toolSent.toHex(' '), simRead.toHex(' '));
    QVERIFY(!toolRead.isEmpty());
    // The tool may end before it reads the last reply.
    QCOMPARE(simSent.left(toolRead.size()).toHex(' '), toolRead.toHex(' '));
}

void TestRecords::trendFollowsAndClosesWhilePolling()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    ScriptedPeer instrument(pty, [](std::uint8_t command) {
        return command == CMD_HANDSHAKE ? peer::HandshakeReply()
            : command == CMD_READ_MEASURE ? peer::MeasureReply(2090, 1013, 250, 500, 462)
            : command == CMD_READ_STATUS  ? peer::StatusReply(0, 0, 0, 0)
                                          : QByteArray();
    });
    CommandLineOptions options;
    options.trend = true;
    startWindow(pty.slavePath(), options);
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->findChild<TrendWindow *>() && m_dlg->findChild<TrendWindow *>()->isVisible(),
                             3000);
    QPointer<TrendWindow> trend = m_dlg->findChild<TrendWindow *>();
    // Made to fit a screen lower than its own height with its frame
    // (offscreen's is 800 px): the last chart is not cut off at the bottom.
    const QRect room = trend->screen()->availableGeometry();
    QVERIFY2(room.contains(trend->frameGeometry()),
             qPrintable(QStringLiteral("trend at %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(trend->frameGeometry().x()).arg(trend->frameGeometry().y())
                            .arg(trend->frameGeometry().width()).arg(trend->frameGeometry().height())
                            .arg(room.width()).arg(room.height())));
    QTRY_VERIFY_WITH_TIMEOUT(trend->points(0).size() >= 2, 8000);
    QCOMPARE(trend->points(2).last().y(), 101.3);
    QCOMPARE(trend->points(4).last().y(), 20.9);

    trend->close();
    QTRY_VERIFY(trend.isNull());
    const int before = instrument.requests(CMD_READ_MEASURE);
    QTRY_VERIFY_WITH_TIMEOUT(instrument.requests(CMD_READ_MEASURE) >= before + 2, 8000);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
    QVERIFY(m_boxes->calls().isEmpty());
}

void TestRecords::trendKeepsTenMinutes()
{
    TrendWindow trend;
    const QDateTime start = QDateTime::currentDateTime();
    Measurement m;
    m.pressure = {1013, 1};
    for (int minute : {0, 5, 11}) {
        m.pressure.raw = 1000 + minute;
        trend.addMeasurement(m, start.addSecs(minute * 60));
        if (minute == 5)
            trend.applyPending();
    }
    trend.applyPending();
    const QList<QPointF> points = trend.points(2);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.first().x(), double(start.addSecs(5 * 60).toMSecsSinceEpoch()));
    QCOMPARE(points.last().y(), 101.1);
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
