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
#include "session/WireTrace.h"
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
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXYSeries>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
QString text(CQelvoDlg &dlg, int id)
{
    auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
    return edit ? edit->text() : QStringLiteral("<none>");
}

// A file that cannot be opened reads as empty, so this cannot tell a missing file from an empty
// one; the tests that need to know ask QFileInfo::exists().
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two measurement replies as the journal hears them, with trailing zeros
// and a temperature below zero.
Measurement readingsBefore()
{
    // The order is oxygen, pressure, temperature, actual flow, standard flow. Each is a raw
    // integer with its number of decimals, so 2090 is shown as 20.90 and 123 as 1.23.
    return {{2090, OXYGEN_DECIMALS}, {1000, PRESSURE_DECIMALS}, {250, TEMPERATURE_DECIMALS}, {123, FLOW_DECIMALS},
            {120, FLOW_DECIMALS}};
}

Measurement readingsAfter()
{
    // Each value differs from the one in readingsBefore(), so a journal row that took its reading
    // from the wrong reply shows up. 5 must come out as 0.05 and -52 as -5.2.
    return {{5, OXYGEN_DECIMALS}, {1013, PRESSURE_DECIMALS}, {-52, TEMPERATURE_DECIMALS}, {5000, FLOW_DECIMALS},
            {4990, FLOW_DECIMALS}};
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
            // A doubled quote inside a quoted field is one quote character. The ++i steps over the
            // second one, which would otherwise be taken for the end of the field.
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
            // A row counts only once its line break is there; an unfinished last line is dropped.
            // Tests that wait for a number of rows therefore wait for whole ones.
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// Upper case with blanks between the bytes, the form in which the journal writes a frame, so that
// the two compare as text.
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
        // Whatever is still buffered belongs to the time before the capture, so it has to leave
        // before descriptor 2 is switched. Switching the descriptor itself catches output however
        // it is written, not just what goes through one stream object.
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = ::open(m_dir.filePath(QStringLiteral("stderr")).toLocal8Bit().constData(),
                        O_CREAT | O_RDWR | O_TRUNC, 0600);
        ::dup2(m_file, 2);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture and returns what was caught. A test calls it before its checks, so that
    // their messages reach the real standard error; the destructor calls it again, and m_saved at
    // -1 keeps the descriptors from being restored or closed twice.
    QByteArray restore()
    {
        if (m_saved >= 0) {
            // The buffer is emptied into the capture file while descriptor 2 still leads there;
            // after the dup2 the text would appear on the real standard error and be missing from
            // the result.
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
    // The destructor's body runs before its members are destroyed, so the folder is still there
    // when restore() reads the file.
    QTemporaryDir m_dir;
    int m_saved = -1;
    int m_file = -1;
};

QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Whatever a non-blocking reader finds within the time.
QByteArray readFor(int fd, int ms, const std::function<bool(const QByteArray &)> &enough)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // Neither an end of file, which a FIFO gives while it has no writer, nor an empty pipe ends
    // the wait. qWait() runs the event loop in between, so timers and sockets of this process go
    // on. On a timeout the bytes so far are returned, and the caller has to check them.
    while (!clock.hasExpired(ms) && !enough(got)) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else
            QTest::qWait(20);
    }
    return got;
}

// The frames a simulator run with --log has received so far; `log` keeps
// what was read of its output.
int framesReceived(QProcess &simulator, QByteArray &log)
{
    // Reading the output drains it, so it is added to `log`, and the count covers the whole run
    // rather than what is new since the last call. RX is the simulator's side: frames the tool
    // sent.
    log += simulator.readAllStandardOutput();
    return int(log.count(" RX "));
}

// The trend window the recorders made from the module: its class there is
// not this suite's own copy, so it is known by name.
QWidget *trendOf(QWidget &dlg)
{
    const QList<QWidget *> children = dlg.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const auto found = std::find_if(children.cbegin(), children.cend(), [](const QWidget *w) {
        return qstrcmp(w->metaObject()->className(), "TrendWindow") == 0;
    });
    return found == children.cend() ? nullptr : *found;
}

QList<QPointF> chartPoints(QWidget &trend, int chart)
{
    const QList<QChartView *> views = trend.findChildren<QChartView *>();
    // Charts are numbered in the order findChildren() returns their views, and the first series of
    // a chart is the one read. The index has to exist, so callers wait for the trend window first.
    return qobject_cast<QXYSeries *>(views.at(chart)->chart()->series().constFirst())->points();
}

// The serial lock files a process holds (their first line is its pid).
QStringList lockFilesOf(qint64 pid)
{
    QStringList held;
    // On many systems /var/lock is a link to /run/lock, so one file can be listed twice. The
    // callers therefore ask whether the list is empty and do not count its entries.
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QStringLiteral("/tmp")}) {
        for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("LCK..*")}, QDir::Files)) {
            // The pid may be padded with blanks, hence trimmed(). A file that is empty or cannot
            // be read gives 0, which is no process the tests ask for.
            if (readAllOf(file.filePath()).split('\n').value(0).trimmed().toLongLong() == pid)
                held << file.filePath();
        }
    }
    return held;
}

// Local time with milliseconds and a numeric offset, such as +02:00; a time written with a
// trailing Z, or without an offset, does not match.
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
    void outcomeWaitsForItsReading_data();
    void outcomeWaitsForItsReading();
    void journalEndsPendingPoints_data();
    void journalEndsPendingPoints();
    void journalOfACalibrationAndAZeroing();
    void unwritableJournal_data();
    void unwritableJournal();
    void fullDiskLeavesWholeRows();
    void journalFileKinds_data();
    void journalFileKinds();
    void calibrationWhileThePortIsGone();
    void journalWritesAfterTheStep();
    void simulatedRunsKeepTheirOwnJournal();
    void fifoTraceNeverBlocks();
    void fifoWaitsForItsReader_data();
    void fifoWaitsForItsReader();
    void brokenPipes_data();
    void brokenPipes();
    void traceIntoAFullDevice();
    void sameFileTwice_data();
    void sameFileTwice();
    void recordShowsWhatTheWindowShows();
    void traceMatchesTheSimulatorsLog();
    void trendFollowsAndClosesWhilePolling();
    void chartsOnlyWithTheTrend_data();
    void chartsOnlyWithTheTrend();
    void trendKeepsTenMinutes();
    void trendHoldsNoMoreThanItsWindow();

private:
    QProcessEnvironment toolEnvironment() const;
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
    // As the tool does: a reader that left is a failing file.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestRecords::init()
{
    // QTest calls this before each data row as well, so no row finds the journal of another.
    // Replacing the pointer removes the previous folder.
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    // The recorders in this process look here for the journal's folder, and the tools started as
    // processes get the same value through systemEnvironment().
    qputenv("XDG_DATA_HOME", m_data->path().toLocal8Bit());
}

void TestRecords::cleanup()
{
    // The window goes first, because it sends the signals the recorders listen to. The simulator
    // is stopped after both, so no window is still polling when its device disappears.
    m_dlg.reset();
    m_recorders.reset();
    m_boxes.reset();
    // Also reached after tests that never started the simulator.
    m_simulator.stop();
    // The mapping belongs to the process, not to this object; left in place, COM2 would still lead
    // to this test's device in the next one.
    PortMap::clear();
}

void TestRecords::startWindow(const QString &device, const CommandLineOptions &options)
{
    // The mapping has to stand before the window is initialised, since the window knows the port
    // by its COM name and would otherwise not reach the test's device.
    PortMap::setDevice(QStringLiteral("COM2"), device);
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_recorders = std::make_unique<RunRecorders>();
    QString error;
    QVERIFY2(m_recorders->open(options, error), qPrintable(error));
    m_dlg = std::make_unique<CQelvoDlg>();
    // Attached before OnInitDialog(), so that whatever the window sends while it starts up is
    // already recorded.
    m_recorders->attach(*m_dlg);
    m_dlg->OnInitDialog();
    m_dlg->show();
}

void TestRecords::press(int button, const std::function<void(SubDialog &)> &drive)
{
    // Drives the calibration dialog that the button brings up. `drive` has to confirm or close it;
    // a press that brings up no dialog fails the test here.
    QVERIFY2(PressAndDrive(qobject_cast<MyButton *>(m_dlg->GetDlgItem(button)), drive), "no calibration dialog came up");
}

// Types into the focused entry, as a technician does, and confirms.
void TestRecords::calibrate(int button, const QString &entry)
{
    press(button, [&](SubDialog &dlg) {
        // An empty entry means there is nothing to type, as for the zeroing, and the dialog is
        // just confirmed.
        if (!entry.isEmpty()) {
            // 1005 is the entry's id inside the calibration dialog. The main window uses the same
            // number for one of its state boxes, so the search starts at the dialog.
            auto *box = qobject_cast<QLineEdit *>(FindControl(&dlg, 1005));
            // Typing replaces the selected text. Without the selection the keys would be added to
            // what the box holds already, and the entry would be another number or none.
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
    // A leading blank alone is reason enough for quotes, so a reader that trims bare fields still
    // gets it.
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
        // A new CsvFile for each value, as in two runs of the tool: the second one finds the
        // header in place and must not write it again.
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
    // Code 3 is the running point and 1 the wait for the other one, so the reply at index 2 ends
    // it. The repeated 1 after it must not add a second outcome row.
    QTest::newRow("first point waits for the second")
        << CH_PRESSURE << high << 0 << QList<int>{3, 3, 1, 1} << 2 << QStringLiteral("等待低点标定")
        << QStringLiteral("waiting_low");
    // 12 is the second point running and 4 its success; the second 4 is a repeat and adds nothing.
    QTest::newRow("second point done") << CH_PRESSURE << low << 1 << QList<int>{12, 4, 4} << 1
                                       << QStringLiteral("标定成功") << QStringLiteral("succeeded");
    QTest::newRow("second point failed") << CH_FLOW << low << 1 << QList<int>{12, 8} << 1 << QStringLiteral("标定失败")
                                         << QStringLiteral("failed");
    // A failure that was not there before the frame counts at once, without a running code in
    // front of it.
    QTest::newRow("first point refused at once") << CH_OXYGEN << high << 0 << QList<int>{8} << 0
                                                 << QStringLiteral("标定失败") << QStringLiteral("failed");
    // The instrument still reports the end of the previous calibration.
    QTest::newRow("a leftover success is not the outcome")
        << CH_PRESSURE << low << 4 << QList<int>{4, 4, 12, 4} << 3 << QStringLiteral("标定成功")
        << QStringLiteral("succeeded");
    // With no earlier code to compare, the first two 4s could be left over from a previous
    // calibration. The success counts only after 12 has been seen, at index 3.
    QTest::newRow("no reply before the frame") << CH_PRESSURE << low << -1 << QList<int>{4, 4, 12, 4} << 3
                                               << QStringLiteral("标定成功") << QStringLiteral("succeeded");
    QTest::newRow("temperature starts low") << CH_TEMPERATURE << low << 0 << QList<int>{3, 1} << 1
                                            << QStringLiteral("等待高点标定") << QStringLiteral("waiting_high");
    // Code 1 is the success of a zeroing, while on the other channels it is the wait for the
    // second point, so the outcome depends on the channel as well as the code.
    QTest::newRow("zeroing") << CH_O2ZERO << zeroing << 0 << QList<int>{3, 1} << 1 << QStringLiteral("调零成功")
                             << QStringLiteral("succeeded");
    // The 2 at index 0 is the same failure the channel showed before the frame. It counts at index
    // 2, after the running code 3.
    QTest::newRow("zeroing failed after a leftover failure")
        << CH_O2ZERO << zeroing << 2 << QList<int>{2, 3, 2} << 2 << QStringLiteral("调零失败")
        << QStringLiteral("failed");
    QTest::newRow("still running") << CH_PRESSURE << high << 0 << QList<int>{3, 3} << -1 << QString() << QString();
    // A later success is not pinned on a point whose channel went idle.
    QTest::newRow("running, then idle") << CH_PRESSURE << high << 0 << QList<int>{3, 0, 3, 4} << 1 << noCalibration
                                        << QStringLiteral("none");
    // An idle channel in the first reply after the frame is not yet the end; in the second one it
    // is. The 4 that follows comes too late to be this point's success.
    QTest::newRow("never started") << CH_FLOW << high << 0 << QList<int>{0, 0, 4} << 1 << noCalibration
                                   << QStringLiteral("none");
    QTest::newRow("a leftover success, then idle") << CH_OXYGEN << low << 4 << QList<int>{0, 0} << 1 << noCalibration
                                                   << QStringLiteral("none");
    // The leftover 1 takes up the first reply, so the 0 at index 1 already ends the point. The 1
    // at the end must not turn it into a success.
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
    // Builds a reply in which one channel has the code and the others are 0. Oxygen and flow share
    // a byte, as do pressure and zeroing, in its low and high four bits: flow at 12 makes b4 0xC0.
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
    if (before >= 0) {
        // Both replies come before the frame: the status gives the code that is later recognised
        // as left over, the measurement gives the reading for the frame's own row.
        journal.statusDecoded(status(before));
        journal.measurementDecoded(readingsBefore());
    }
    journal.frameSent({channel, QStringLiteral("procedure"), CalibrationPoint(point), {}, std::nullopt, "\x02", "COM2",
                       "/dev/x"});
    // The channel's reading before, with the window's decimals and unit.
    const QStringList shownBefore{"", "actual flow 1.23 m³/min; standard flow 1.20 m³/min", "20.90 %", "25.0 ℃",
                                  "100.0 kPa", "20.90 %"};
    // Indexed by channel, like the list above. Zeroing has the oxygen value, since that is the
    // reading it acts on.
    const QStringList shownAfter{"", "actual flow 50.00 m³/min; standard flow 49.90 m³/min", "0.05 %", "-5.2 ℃",
                                 "101.3 kPa", "0.05 %"};
    for (int i = 0; i < after.size(); ++i) {
        journal.statusDecoded(status(after[i]));
        journal.measurementDecoded(readingsAfter());
        // Rows are not written while a reply is handled; flush() puts them on disk, so the file
        // can be checked after each single reply.
        journal.flush();
        const QList<QStringList> rows = readCsv(path).mid(1);
        QCOMPARE(rows.value(0).value(10), before >= 0 ? shownBefore[channel] : QString());
        const QList<QStringList> outcomes = rows.mid(1);
        // Checked after each reply, so an outcome that comes too early fails as much as one that
        // is missing or written twice.
        QCOMPARE(outcomes.size(), endsAt >= 0 && i >= endsAt ? 1 : 0);
        if (!outcomes.isEmpty()) {
            // The list is in the order of CalibrationPoint's values, so the point's number picks
            // its name.
            QCOMPARE(outcomes[0].value(4), (QStringList{"high", "low", "zeroing"}.value(point)));
            // An outcome has the reading afterwards; a point that ended
            // without one has none.
            QCOMPARE(outcomes[0].mid(8), (QStringList{outcome, key, key == "none" ? QString() : shownAfter[channel]}));
        }
    }
}

// The outcome row waits for the first measurement reply after it, and goes
// without a reading when none comes in time or the tool stops first; the
// rows already written stay as they are.
void TestRecords::outcomeWaitsForItsReading_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("reading");
    QTest::newRow("the next reply") << QStringLiteral("measurement") << QStringLiteral("101.3 kPa");
    QTest::newRow("no reply within the wait") << QStringLiteral("wait") << QString();
    QTest::newRow("the tool stops") << QStringLiteral("stop") << QString();
    QTest::newRow("the port is lost") << QStringLiteral("lost") << QString();
}

void TestRecords::outcomeWaitsForItsReading()
{
    QFETCH(QString, then);
    QFETCH(QString, reading);
    const auto status = [](int pressure) {
        const QByteArray reply = peer::StatusReply(0, 0, pressure, 0);
        return DecodeStatus(reinterpret_cast<const std::uint8_t *>(reply.constData()));
    };
    const QString path = m_data->filePath(QStringLiteral("journal.csv"));
    CalibrationJournal journal(path);
    // The point sent below is the second one, so the channel first shows that it waits for it. The
    // readings of the next line are older than the outcome and must not be taken for the one after
    // it.
    journal.statusDecoded(status(1));
    journal.measurementDecoded(readingsBefore());
    journal.frameSent({CH_PRESSURE, QStringLiteral("p"), CalibrationPoint::Low, {}, 900, "\x02", "COM2", "/dev/a"});
    journal.statusDecoded(status(12));
    journal.statusDecoded(status(4));
    journal.flush();
    // The success is known but held back: after flush() the file still has just the header and the
    // frame's row.
    QVERIFY(journal.awaitsReading());
    const QByteArray written = readFile(path);
    QCOMPARE(readCsv(path).size(), 2);
    if (then == QLatin1String("measurement"))
        journal.measurementDecoded(readingsAfter());
    else if (then == QLatin1String("stop"))
        journal.stopped();
    else if (then == QLatin1String("lost"))
        journal.portLost();
    // In the row that only waits, nothing more is called, and the journal's own time limit has to
    // bring the row; the macro runs the event loop meanwhile. The two seconds are slack on top of
    // that limit.
    QTRY_COMPARE_WITH_TIMEOUT(readCsv(path).size(), 3, CalibrationJournal::READING_WAIT_MS + 2000);
    // The old content must still be the beginning of the file, so the outcome was appended and no
    // earlier row was filled in afterwards.
    QVERIFY(readFile(path).startsWith(written));
    QCOMPARE(readCsv(path)[2].mid(8), (QStringList{QStringLiteral("标定成功"), "succeeded", reading}));
    // A reply after that belongs to no row.
    journal.measurementDecoded(readingsAfter());
    journal.flush();
    QCOMPARE(readCsv(path).size(), 3);
}

void TestRecords::journalEndsPendingPoints_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("why");
    // The event's name is also the key expected in the outcome row.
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
    // Pressure and zeroing share a byte, so one reply moves both pending points: 3 and 3 give
    // 0x33.
    const auto status = [](int pressure, int zeroing) {
        const QByteArray reply = peer::StatusReply(0, 0, pressure | zeroing << 4, 0);
        return DecodeStatus(reinterpret_cast<const std::uint8_t *>(reply.constData()));
    };
    const QString path = m_data->filePath(QStringLiteral("journal.csv"));
    {
        // The inner block destroys the journal before the file is read. The test never calls
        // flush(), so by then the rows must have reached the disk on their own.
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
        // These codes are a success on both channels, but the points have ended. Neither the
        // replies nor the further end events below may add rows.
        journal.statusDecoded(status(4, 1));
        journal.statusDecoded(status(4, 1));
        journal.portLost();
        journal.stopped();
    }
    const QList<QStringList> rows = readCsv(path);
    // The header, two frames and two endings; the endings start at index 3 and follow the order in
    // which the frames went out.
    QCOMPARE(rows.size(), 5);
    for (const QStringList &row : rows.mid(3)) {
        QCOMPARE(row.size(), CalibrationJournal::header().size());
        QCOMPARE(row.mid(1, 2), (QStringList{"COM2", "/dev/a"}));
        QCOMPARE(row.mid(8), (QStringList{QStringLiteral("ended without an outcome: ") + why, event, QString()}));
    }
    QCOMPARE(QStringList({rows[3][4], rows[4][4]}), (QStringList{"high", "zeroing"}));
}

// A two-point pressure calibration and a zeroing against the simulator,
// started through the window, on a device whose path needs quoting: a
// link of the test's own, not the one the simulator was started with. It
// is journalled among the simulated runs.
void TestRecords::journalOfACalibrationAndAZeroing()
{
    QString error;
    QVERIFY2(m_simulator.start({"--steady", "--preheat", "0", "--cal-seconds", "1", "--hold-seconds", "3"}, error),
             qPrintable(error));
    // The comma and the quotes in the name make the device column of each row need quoting with
    // doubled quotes. It has to come back from readCsv() unchanged.
    const QString device = m_data->filePath(QStringLiteral("tty,\"sim\""));
    QVERIFY(QFile::link(m_simulator.devicePath(), device));
    startWindow(device);
    // The first pressure on the window means that a measurement has arrived, so the first frame's
    // row has a reading to show.
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1024), QStringLiteral("101.3"), 5000);

    calibrate(1013, QStringLiteral("110"));
    // Each step waits for the state that allows the next: the low point is sent once the
    // instrument asks for it, and the zeroing after the pressure is done.
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("等待低点标定"), 5000);
    calibrate(1013, QStringLiteral("90.5"));
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("标定成功"), 5000);
    calibrate(1011, QString());
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1016), QStringLiteral("调零成功"), 5000);

    // Seven rows are awaited in it: the header, three frames and three outcomes.
    const QString journal = m_data->filePath(QStringLiteral("qelvo/simulated/calibrations.csv"));
    // The zeroing's outcome comes with the reading after it.
    QTRY_COMPARE_WITH_TIMEOUT(readCsv(journal).size(), 7, 5000);
    QList<QStringList> rows = readCsv(journal);
    QCOMPARE(rows.value(0), CalibrationJournal::header());
    // Nothing may go into the journal of real calibrations, although the window was given a link
    // and not the simulator's own path.
    QVERIFY(!QFileInfo::exists(m_data->filePath(QStringLiteral("qelvo/calibrations.csv"))));
    for (const QStringList &row : rows.mid(1)) {
        QVERIFY2(LOCAL_TIME.match(row.value(0)).hasMatch(), qPrintable(row.value(0)));
        QCOMPARE(row.mid(1, 2), (QStringList{"COM2", device}));
    }
    QList<QStringList> rest;
    const QRegularExpression kPa(QStringLiteral("^\\d+\\.\\d kPa$"));
    const QRegularExpression percent(QStringLiteral("^\\d+\\.\\d\\d %$"));
    for (const QStringList &row : rows.mid(1)) {
        // Every frame and outcome row has the channel's reading.
        const QRegularExpression &reading = row.value(4) == QLatin1String("zeroing") ? percent : kPa;
        QVERIFY2(reading.match(row.value(10)).hasMatch(), qPrintable(row.join(QLatin1Char(','))));
        // Columns 3 to 9 can be compared as they are. The time and the reading vary from run to
        // run and were matched by pattern; port and device were compared above.
        rest << row.mid(3, 7);
    }
    const QString pressure = QStringLiteral("压力标定");
    const QString zeroing = QStringLiteral("氧化锆调零");
    // Pressure has one decimal, so an entry of 110 is sent as 1100 and 90.5 as 905. The zeroing
    // has no entry and no value, just its fixed four bytes.
    const QList<QStringList> expected{
        {pressure, "high", "110 kPa", "1100", hexOf(CalibrationFrameFor(CMD_PRES_CAL_HIGH, 1100)), "", ""},
        {pressure, "high", "", "", "", QStringLiteral("等待低点标定"), "waiting_low"},
        {pressure, "low", "90.5 kPa", "905", hexOf(CalibrationFrameFor(CMD_PRES_CAL_LOW, 905)), "", ""},
        {pressure, "low", "", "", "", QStringLiteral("标定成功"), "succeeded"},
        {zeroing, "zeroing", "", "", "02 A1 03 5A", "", ""},
        {zeroing, "zeroing", "", "", "", QStringLiteral("调零成功"), "succeeded"},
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
        // A plain file where the journal's folder should be, so the folder can neither be made nor
        // entered.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/calibrations.csv")));
    } else {
        // Permissions do not stop root, so the write would succeed and the row would prove
        // nothing.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(QDir().mkpath(folder));
        // The folder can still be entered and listed, but no file can be made in it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    PtyPair pty;
    QVERIFY(pty.isValid());
    startWindow(pty.slavePath());
    m_dlg->session().timers().killAll(); // only the calibration on the line

    // The capture starts once the window is up, so the single line counted below can only come
    // from the calibration.
    StderrCapture err;
    calibrate(1013, QStringLiteral("100"));
    // With no poll step to follow, the row is tried within a second.
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorders->journal().hasWaitingRows(), 3000);
    const QByteArray console = err.restore();
    // Writable again before the checks, since one that fails returns at once and the temporary
    // folder could then not be emptied. For the row where the path is a file this does no harm.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The frame must be on the line in full, whatever became of its journal row.
    QCOMPARE(pty.read(1000, 6).toHex(' ').toUpper(), hexOf(CalibrationFrameFor(CMD_PRES_CAL_HIGH, 1000)));
    QCOMPARE(console.count('\n'), 1);
    QVERIFY2(console.startsWith("qelvo: cannot write the calibration journal: "), console.constData());
    QVERIFY(m_boxes->calls().isEmpty());
}


QProcessEnvironment TestRecords::toolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The journal's folder comes along in the system environment, set by init(). The runtime and
    // settings folders are moved there too, so a tool under test meets neither the user's settings
    // nor the socket of another instance.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_data->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_data->path());
    return environment;
}

// A disk that fills up in the middle of a row: the part written is cut
// off, the system's reason is said, and once there is room again the next
// row goes in whole.
void TestRecords::fullDiskLeavesWholeRows()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("qelvo-test", where.constData(), "tmpfs", 0, "size=16k") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // Used for its deleter, which unmounts on each way out, a failed check included. It is
    // declared after the folder and its path, so it runs while both exist, and the folder is then
    // an ordinary one to remove. MNT_DETACH lets it succeed even with a file on the mount still
    // open.
    const std::unique_ptr<const char, std::function<void(const char *)>> unmount(
        where.constData(), [](const char *path) { ::umount2(path, MNT_DETACH); });
    const QString path = mountPoint.filePath(QStringLiteral("calibrations.csv"));
    const SentCalibration sent{CH_PRESSURE, QStringLiteral("压力标定"), CalibrationPoint::High, {}, 1000, "\x02\xA4",
                               "COM2", "/dev/x"};
    CalibrationJournal journal(path);
    journal.frameSent(sent);
    journal.flush();
    // A row that leaves 10 bytes of the file's page free, and a file that
    // takes every other page of the disk.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // The padding row is made to end 10 bytes short of a 4096-byte page: 4096 - 10 gives the
        // 4086 checked below.
        const qsizetype room = 4096 - 10 - file.size();
        QStringList padding(CalibrationJournal::header().size(), QString());
        // The empty row already takes up its commas and line break, so only the difference is
        // filled with x. That character needs no quoting, which would make the row longer than
        // planned.
        padding[5] = QString(room - CsvFile::formatRow(padding).size(), QLatin1Char('x'));
        QCOMPARE(file.write(CsvFile::formatRow(padding)), room);
    }
    QFile filler(mountPoint.filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // Unbuffered, so write() reports what the disk really took. The loop ends at the first block
    // that does not fit whole.
    while (filler.write(QByteArray(4096, 'f')) == 4096) {
    }
    filler.close();
    const QByteArray before = readAllOf(path);
    QCOMPARE(before.size(), 4086);

    StderrCapture err;
    // The row is longer than the 10 bytes left, so part of it may fit before the disk refuses. The
    // unchanged content below shows that such a part was cut off.
    journal.frameSent(sent);
    journal.flush();
    const QByteArray console = err.restore();
    QCOMPARE(readAllOf(path), before);
    QCOMPARE(console.count('\n'), 1);
    QVERIFY2(console.startsWith("qelvo: cannot write the calibration journal: " + QFile::encodeName(path)
                                + ": " + std::strerror(ENOSPC)),
             console.constData());

    // Removing the filler gives its pages back. The journal object is the same one that failed, so
    // the failure must not have switched it off.
    QVERIFY(filler.remove());
    journal.frameSent(sent);
    journal.flush();
    const QByteArray after = readAllOf(path);
    QVERIFY(after.startsWith(before));
    QVERIFY(after.endsWith('\n'));
    const QList<QStringList> rows = readCsv(path);
    // The header, the first row, the padding and the last row: the row that failed is not written
    // later.
    QCOMPARE(rows.size(), 4);
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), CalibrationJournal::header().size());
    QCOMPARE(rows.last().value(7), QStringLiteral("02 A4"));
}

void TestRecords::journalFileKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content"); // of the file the journal's path leads to
    QTest::addColumn<QString>("refusal"); // empty: the row is written
    const QByteArray header = CsvFile::formatRow(CalibrationJournal::header());
    // The first nine columns of today's header, up to the outcome and without the key and the
    // reading. Such a file is still taken as a journal and its header stays as it was.
    const QByteArray earlier = CsvFile::formatRow(CalibrationJournal::header().mid(0, 9));
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QByteArray() << QStringLiteral("is not a regular file");
    QTest::newRow("link to an empty file") << QStringLiteral("link") << QByteArray() << QString();
    QTest::newRow("link to a journal") << QStringLiteral("link") << header << QString();
    QTest::newRow("link to a foreign file") << QStringLiteral("link") << QByteArray("my notes\n")
                                            << QStringLiteral("its first line is not the header");
    QTest::newRow("foreign file") << QStringLiteral("file") << QByteArray("time,port\n")
                                  << QStringLiteral("its first line is not the header");
    QTest::newRow("journal with the earlier header") << QStringLiteral("file") << earlier << QString();
}

// What can be at the journal's path: a FIFO must not hold the tool, an
// empty target gets the header, a foreign one is left alone.
void TestRecords::journalFileKinds()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    const QString path = m_data->filePath(QStringLiteral("calibrations.csv"));
    // The file that is filled beforehand and looked at afterwards: behind the link if there is
    // one, else at the journal's path itself.
    const QString target = kind == QLatin1String("link") ? m_data->filePath(QStringLiteral("elsewhere.csv")) : path;
    if (kind == QLatin1String("fifo")) {
        QVERIFY(makeFifo(path));
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));

    StderrCapture err;
    ::alarm(10); // a blocked open ends the suite here
    {
        // The journal is also destroyed in this block, so a destructor that hung on the FIFO would
        // be ended by the alarm too.
        CalibrationJournal journal(path);
        journal.frameSent({CH_O2ZERO, QStringLiteral("z"), CalibrationPoint::Zeroing, {}, std::nullopt, "\x02\xA1",
                           "COM2", "/dev/x"});
        journal.flush();
    }
    ::alarm(0);
    const QByteArray console = err.restore();
    if (!refusal.isEmpty()) {
        QCOMPARE(console.count('\n'), 1);
        QVERIFY2(console.startsWith("qelvo: cannot write the calibration journal: " + QFile::encodeName(path))
                     && console.contains(refusal.toUtf8()),
                 console.constData());
        // Opening a FIFO to read it back would wait for a writer, so its content is not looked at.
        if (kind != QLatin1String("fifo"))
            QCOMPARE(readAllOf(target), content);
        return;
    }
    QVERIFY2(console.isEmpty(), console.constData());
    const QList<QStringList> rows = readCsv(target);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], content.isEmpty() ? CalibrationJournal::header() : readCsv(target).value(0));
    // The rows follow whatever was there, so a file with the earlier header keeps it and is not
    // rewritten.
    QVERIFY(readAllOf(target).startsWith(content.isEmpty() ? CsvFile::formatRow(CalibrationJournal::header()) : content));
    QCOMPARE(rows[1].value(7), QStringLiteral("02 A1"));
}

// Pulled while a point runs: the point ends without an outcome; confirmed
// while the port is gone: nothing goes out, the journal and the console say so.
void TestRecords::calibrationWhileThePortIsGone()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    startWindow(pty.slavePath());
    m_dlg->session().timers().killAll(); // only the calibrations on the line
    calibrate(1013, QStringLiteral("100"));
    // The first frame has to go out before the port is pulled, or there would be no pending point
    // for the loss to end.
    QCOMPARE(pty.read(1000, 6).toHex(' ').toUpper(), hexOf(CalibrationFrameFor(CMD_PRES_CAL_HIGH, 1000)));

    StderrCapture err;
    pty.closeMaster();
    // The loss has to be noticed before the second calibration is confirmed; otherwise its frame
    // could still be written to the port.
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->session().com().isLost(), 5000);
    calibrate(1013, QStringLiteral("110"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorders->journal().hasWaitingRows(), 3000);
    const QByteArray console = err.restore();
    QVERIFY2(console.contains(QStringLiteral("qelvo: 压力标定, high point: not sent, COM2 (%1) is gone\n")
                                  .arg(pty.slavePath())
                                  .toUtf8()),
             console.constData());

    const QList<QStringList> rows = readCsv(m_recorders->journal().path());
    // The header, the sent frame, its ending and the calibration that was not sent.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[2].mid(4),
             (QStringList{"high", "", "", "", "ended without an outcome: the port was lost", "port_lost", ""}));
    // The entry and its value are kept, but the frame column is empty, because no bytes went out.
    QCOMPARE(rows[3].mid(1), (QStringList{"COM2", pty.slavePath(), QStringLiteral("压力标定"), "high", "110 kPa", "1100",
                                          "", "not sent: no port is open", "not_sent", ""}));
}

// The outcome row is written once the reply step is over and the next
// request is armed, not inside it; a row still waiting when the next frame
// goes out is on disk before the frame.
void TestRecords::journalWritesAfterTheStep()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // The peer captures this by reference, so a new value here shows in the next status reply.
    int pressure = 0;
    ScriptedPeer instrument(pty, [&](std::uint8_t command) {
        return command == CMD_HANDSHAKE ? peer::HandshakeReply()
            : command == CMD_READ_MEASURE ? peer::MeasureReply(2090, 1013, 250, 500, 462)
            : command == CMD_READ_STATUS  ? peer::StatusReply(0, 0, pressure, 0)
                                          : QByteArray();
    });
    startWindow(pty.slavePath());
    InstrumentSession &session = m_dlg->session();
    const QString journal = m_recorders->journal().path();
    // Counts the finished lines on disk, the header included, without asking the journal for
    // anything.
    const auto lines = [&] { return readAllOf(journal).count('\n'); };
    int decoded = 0;
    connect(&session, &InstrumentSession::statusDecoded, this, [&] { ++decoded; });
    // One status reply before the first calibration, so that the journal knows the channel's code
    // from before the frame.
    QTRY_VERIFY_WITH_TIMEOUT(decoded >= 1, 5000);
    calibrate(1013, QStringLiteral("100"));
    pressure = CAL_FIRST_RUNNING;
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1018), QStringLiteral("正在高点标定"), 5000);
    QCOMPARE(lines(), 2);

    // The outcome waits for the measurement reply after it, which is its
    // reading afterwards.
    int linesInTheStep = -1;
    // -1 marks a count that has not been taken yet, so each of the two is taken once.
    int linesAfterIt = -1;
    bool nextArmed = false;
    bool outcome = false;
    connect(&session, &InstrumentSession::statusDecoded, this, [&](const StatusResult &status) {
        outcome = outcome || status.codes[CH_PRESSURE] == CAL_WAIT_SECOND;
    });
    // Connected after the recorders were attached, and Qt calls slots in the order of their
    // connection. The journal has therefore heard this reply when the lines are counted, and the
    // row must still be missing.
    connect(&session, &InstrumentSession::measurementDecoded, this, [&] {
        if (outcome && linesInTheStep < 0)
            linesInTheStep = lines();
    });
    connect(&session, &InstrumentSession::stepFinished, this, [&] {
        if (linesInTheStep >= 0 && linesAfterIt < 0) {
            linesAfterIt = lines();
            // Taken in the same signal as the line count: the request for the next status must be
            // armed by the time the disk has been touched.
            nextArmed = session.timers().isArmed(TIMER_REQ_STATUS);
        }
    });
    pressure = CAL_WAIT_SECOND;
    QTRY_VERIFY_WITH_TIMEOUT(linesAfterIt >= 0, 5000);
    // Two lines inside the step are the header and the frame; the third, the outcome, is there
    // when the step has finished.
    QCOMPARE(linesInTheStep, 2);
    QCOMPARE(linesAfterIt, 3);
    QVERIFY(nextArmed);
    QCOMPARE(readCsv(journal).value(2).value(10), QStringLiteral("101.3 kPa"));

    // With no step to follow, only the next frame is in time for a row.
    calibrate(1013, QStringLiteral("90"));
    // Without timers no reply step comes to write the row, so the fourth line shows that the
    // journal has a way of its own to get it out.
    session.timers().killAll();
    QTRY_COMPARE_WITH_TIMEOUT(lines(), 4, 3000);
    const auto reply = [](int code) { return peer::StatusReply(0, 0, code, 0); };
    // The replies are put straight into the decoder under the timer of the request they answer.
    // The temporary array lives until the call returns, so the pointer holds for that long.
    session.DecodeReply(reinterpret_cast<const std::uint8_t *>(reply(CAL_SECOND_RUNNING).constData()), TIMER_REQ_STATUS);
    session.DecodeReply(reinterpret_cast<const std::uint8_t *>(reply(CAL_DONE).constData()), TIMER_REQ_STATUS);
    int linesAtTheFrame = -1;
    // Samples the file at the moment the frame is written to the port.
    connect(&session, &InstrumentSession::bytesWritten, this, [&] { linesAtTheFrame = lines(); });
    calibrate(1013, QStringLiteral("100"));
    // The outcome still waits for its reading; the frame's row waits
    // behind it, so that the rows keep their order.
    QCOMPARE(linesAtTheFrame, 4);
    // The reply that frees both waiting rows. 1002 becomes the outcome's reading of 100.2 kPa,
    // while the frame behind it keeps 101.3 kPa, the last value from before it was sent.
    const QByteArray measure = peer::MeasureReply(2090, 1002, 250, 500, 462);
    session.DecodeReply(reinterpret_cast<const std::uint8_t *>(measure.constData()), TIMER_REQ_MEASURE);
    QTRY_COMPARE_WITH_TIMEOUT(readCsv(journal).size(), 6, 3000);
    const QList<QStringList> rows = readCsv(journal);
    QCOMPARE(rows[4].mid(9), (QStringList{"succeeded", "100.2 kPa"}));
    QCOMPARE(rows[5].mid(4, 2), (QStringList{"high", "100 kPa"}));
    QCOMPARE(rows[5].value(10), QStringLiteral("101.3 kPa"));
}

void TestRecords::simulatedRunsKeepTheirOwnJournal()
{
    QString error;
    QVERIFY2(m_simulator.start({"--steady", "--preheat", "0", "--cal-seconds", "1"}, error), qPrintable(error));
    CommandLineOptions options;
    options.simulate = true;
    startWindow(m_simulator.devicePath(), options);
    const QString simulated = m_data->filePath(QStringLiteral("qelvo/simulated/calibrations.csv"));
    QCOMPARE(m_recorders->journal().simulatedPath(), simulated);
    QTRY_COMPARE_WITH_TIMEOUT(text(*m_dlg, 1024), QStringLiteral("101.3"), 5000);
    calibrate(1011, QString());
    QTRY_COMPARE_WITH_TIMEOUT(readCsv(simulated).size(), 2, 3000);
    QVERIFY(!QFileInfo::exists(m_data->filePath(QStringLiteral("qelvo/calibrations.csv"))));
}

// A viewer that does not keep up costs lines, never the thread; what it
// gets is whole lines; one that leaves is a failing file.
void TestRecords::fifoTraceNeverBlocks()
{
    const QString path = m_data->filePath(QStringLiteral("wire.fifo"));
    QVERIFY(makeFifo(path));
    // Without O_NONBLOCK this open would wait for a writer. With a reader in place, the trace can
    // open its end at once.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    WireTrace trace(path);
    QString error;
    QVERIFY2(trace.open(error), qPrintable(error));
    StderrCapture err;
    ::alarm(10); // a blocked write ends the suite here
    // Each line needs at least 3000 hex digits for its 1500 bytes, so the hundred lines come to
    // 300,000 or more, far beyond what a pipe usually holds.
    for (int i = 0; i < 100; ++i)
        trace.bytes(i % 2, QByteArray(1500, char(i)));
    ::alarm(0);
    QByteArray console = err.restore();
    // Many lines are lost here, but the trouble is reported once.
    QCOMPARE(console.count('\n'), 1);
    QVERIFY2(console.startsWith("qelvo: cannot write the trace: " + QFile::encodeName(path) + ": "
                                + std::strerror(EAGAIN)),
             console.constData());
    // What the pipe did not take of a line goes first at the next write.
    QByteArray got;
    for (char buffer[4096]; const ssize_t n = ::read(reader, buffer, sizeof buffer);) {
        if (n < 0)
            break; // the pipe is empty: the trace writes before it returns
        got.append(buffer, n);
    }
    trace.bytes(false, "\x02\x80\x03\x7B");
    got += readFor(reader, 1000, [](const QByteArray &text) { return text.endsWith('\n'); });
    QVERIFY(got.endsWith('\n'));
    // The last line break is taken off first, so split() does not return an empty line at the end.
    const QList<QByteArray> lines = got.chopped(1).split('\n');
    QVERIFY(lines.size() > 10 && lines.size() < 100);
    for (const QByteArray &line : lines) {
        LogLine parsed;
        // Each line must parse and hold its full 1500 bytes, so none was cut or run into another.
        // The exception is the last one, the four-byte request sent above, told apart by its
        // address in the list.
        QVERIFY2(LogLine::parse(line, parsed) && (parsed.bytes.size() == 1500 || &line == &lines.last()),
                 line.left(40).constData());
    }

    StderrCapture gone;
    ::close(reader);
    // The last reader is gone, so the write fails with EPIPE; it does not end the suite because
    // initTestCase() ignores SIGPIPE. The second write fails the same way and must not be reported
    // again.
    trace.bytes(false, "\x02\x80\x03\x7B");
    trace.bytes(false, "\x02\x80\x03\x7B");
    console = gone.restore();
    QCOMPARE(console, "qelvo: cannot write the trace: " + QFile::encodeName(path) + ": " + std::strerror(EPIPE) + "\n");
}

void TestRecords::fifoWaitsForItsReader_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("readerComes");
    QTest::newRow("record, stopped while it waits") << QStringLiteral("--record") << false;
    QTest::newRow("trace, stopped while it waits") << QStringLiteral("--trace") << false;
    QTest::newRow("record, a reader comes") << QStringLiteral("--record") << true;
}

// Before the window the tool waits for a FIFO's reader, says so, and ends
// as on a normal stop if it is stopped while it waits.
void TestRecords::fifoWaitsForItsReader()
{
    QFETCH(QString, option);
    QFETCH(bool, readerComes);
    const QString bin = qEnvironmentVariable("QELVO_BINARY_DIR");
    const QString path = m_data->filePath(QStringLiteral("viewer.fifo"));
    QVERIFY(makeFifo(path));
    QProcess simulator;
    const QString link = m_data->filePath(QStringLiteral("ttyQELVO"));
    // Needed just for the row with a reader: in the others the tool is stopped while it waits for
    // the FIFO and never gets as far as the port.
    if (readerComes) {
        simulator.start(bin + QStringLiteral("/qelvo-sim"), {"--link", link, "--preheat", "0"});
        QVERIFY(simulator.waitForReadyRead(5000));
    }
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(bin + QStringLiteral("/qelvo"), {"--port", "COM2=" + link, option, path});
    QByteArray console;
    // Each try of the condition drains the tool's output and adds it to `console`, so a message
    // that arrives in pieces is still found.
    QTRY_VERIFY_WITH_TIMEOUT((console += tool.readAllStandardError()).contains("is a FIFO: waiting for a reader"), 5000);
    if (readerComes) {
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const QByteArray got
            = readFor(reader, 8000, [](const QByteArray &text) { return text.contains(",measurement,"); });
        ::close(reader);
        // The header must come first, directly followed by a row, whose time begins with the 2 of
        // the year.
        QVERIFY2(got.startsWith(CsvFile::formatRow(ReadingsRecord::header()) + "2"), got.left(300).constData());
    }
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    // The tool has to handle the signal and leave by itself; one killed by it would be reported as
    // a crash exit.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    simulator.terminate();
    simulator.waitForFinished(5000);
}

void TestRecords::brokenPipes_data()
{
    QTest::addColumn<bool>("traceReaderLeaves"); // else standard error goes into a closed pipe
    QTest::newRow("trace reader leaves") << true;
    QTest::newRow("standard error closed, port pulled") << false;
}

// A reader that went away is no reason to die: the tool polls on, and
// stops as usual, its lock file and socket gone.
void TestRecords::brokenPipes()
{
    QFETCH(bool, traceReaderLeaves);
    const QString bin = qEnvironmentVariable("QELVO_BINARY_DIR");
    const QString link = m_data->filePath(QStringLiteral("ttyQELVO"));
    const QString fifo = m_data->filePath(QStringLiteral("wire.fifo"));
    QProcess simulator;
    simulator.start(bin + QStringLiteral("/qelvo-sim"), {"--log", "--link", link, "--preheat", "0"});
    QVERIFY(simulator.waitForReadyRead(5000));
    QByteArray log;
    int reader = -1;
    int pipeEnds[2] = {-1, -1};
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    QStringList arguments{"--port", "COM2=" + link};
    if (traceReaderLeaves) {
        QVERIFY(makeFifo(fifo));
        // Open before the tool starts, so the tool finds a reader and does not wait for one.
        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        arguments << "--trace" << fifo;
    } else {
        // Close-on-exec keeps both ends out of the child, apart from the copy that dup2 makes as
        // its standard error. Once this process closes its two ends, the pipe has no reader left.
        QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
        const int writeEnd = pipeEnds[1];
        tool.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 2); });
    }
    tool.start(bin + QStringLiteral("/qelvo"), arguments);
    QVERIFY(tool.waitForStarted(5000));
    const qint64 pid = tool.processId();
    const QString socket = m_data->filePath(QStringLiteral("qelvo.ident"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 5000);
    if (traceReaderLeaves) {
        // Four traced lines show that the trace worked before its reader leaves.
        QVERIFY(readFor(reader, 5000, [](const QByteArray &text) { return text.count('\n') >= 4; }).count('\n') >= 4);
        ::close(reader);
        // The requests that follow each meet the closed pipe.
        const int frames = framesReceived(simulator, log);
        // Counted on the simulator's side, since the trace can no longer tell: four more frames
        // after the reader left mean that the tool polls on.
        QTRY_VERIFY_WITH_TIMEOUT(framesReceived(simulator, log) >= frames + 4, 5000);
    } else {
        // The lock file shows that the tool has opened the port, so ending the simulator below is
        // a loss and not a failed start.
        QTRY_VERIFY_WITH_TIMEOUT(!lockFilesOf(pid).isEmpty(), 5000);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        simulator.terminate(); // the port goes, and the tool says so into the closed pipe
        QVERIFY(simulator.waitForFinished(5000));
        // A lost port must give up its lock while the tool is still running.
        QTRY_VERIFY_WITH_TIMEOUT(lockFilesOf(pid).isEmpty(), 5000);
    }
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socket));
    QCOMPARE(lockFilesOf(pid), QStringList());
    if (traceReaderLeaves) {
        const QByteArray console = tool.readAllStandardError();
        // Several writes have failed by now, but the message may appear just once.
        QCOMPARE(console.count("cannot write the trace"), 1);
        QVERIFY2(console.contains(": " + QByteArray(std::strerror(EPIPE)) + "\n"), console.constData());
    }
    simulator.terminate();
    simulator.waitForFinished(5000);
}

// /dev/full takes the open and fails every write: the tool cannot know at
// open, so it polls on and says so once, as for a disk that fills up.
void TestRecords::traceIntoAFullDevice()
{
    const QString bin = qEnvironmentVariable("QELVO_BINARY_DIR");
    const QString link = m_data->filePath(QStringLiteral("ttyQELVO"));
    QProcess simulator;
    simulator.start(bin + QStringLiteral("/qelvo-sim"), {"--log", "--link", link, "--preheat", "0"});
    QVERIFY(simulator.waitForReadyRead(5000));
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(bin + QStringLiteral("/qelvo"), {"--port", "COM2=" + link, "--trace", "/dev/full"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_data->filePath(QStringLiteral("qelvo.ident"))), 5000);
    // A handful of frames, each traced into the full device.
    QByteArray log;
    // Frames are counted by the simulator, as the trace itself never stores a line.
    QTRY_VERIFY_WITH_TIMEOUT(framesReceived(simulator, log) >= 4, 8000);
    QCOMPARE(tool.state(), QProcess::Running);
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), 0);
    // The whole of standard error is compared, so a second report or any other line would fail.
    QCOMPARE(tool.readAllStandardError(),
             "qelvo: cannot write the trace: /dev/full: " + QByteArray(std::strerror(ENOSPC)) + "\n");
    simulator.terminate();
    simulator.waitForFinished(5000);
}

void TestRecords::sameFileTwice_data()
{
    QTest::addColumn<QStringList>("arguments"); // {} stands for the file X, {link} for a link to it
    QTest::addColumn<QString>("x"); // X, relative to XDG_DATA_HOME
    QTest::newRow("record and trace") << QStringList{"--record", "{}", "--trace", "{}"} << QStringLiteral("out.csv");
    QTest::newRow("trace through a link to the record")
        << QStringList{"--record", "{}", "--trace", "{link}"} << QStringLiteral("out.csv");
    QTest::newRow("trace at the journal") << QStringList{"--trace", "{}"} << QStringLiteral("qelvo/calibrations.csv");
    QTest::newRow("record at the journal, not made yet")
        << QStringList{"--record", "{}"} << QStringLiteral("qelvo/calibrations.csv");
    QTest::newRow("trace at the simulated journal")
        << QStringList{"--simulate", "--trace", "{}"} << QStringLiteral("qelvo/simulated/calibrations.csv");
}

// Two outputs on one file: refused as a bad argument, the file untouched.
void TestRecords::sameFileTwice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, x);
    const QString path = m_data->filePath(x);
    const QString link = m_data->filePath(QStringLiteral("link.csv"));
    // Read from the row's name. In that row no file exists, so the two outputs have to be
    // recognised as one by their paths.
    const bool made = !QByteArray(QTest::currentDataTag()).endsWith("not made yet");
    if (made) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
    }
    QVERIFY(QFile::link(path, link));
    // "{}" does not occur within "{link}", so the first replacement leaves the second placeholder
    // whole.
    arguments.replaceInStrings(QStringLiteral("{}"), path).replaceInStrings(QStringLiteral("{link}"), link);
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo"), arguments);
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), 2);
    const QByteArray console = tool.readAllStandardError();
    QCOMPARE(console.count('\n'), 1);
    QVERIFY2(console.startsWith("qelvo: ") && console.contains("cannot both be"), console.constData());
    if (made)
        QCOMPARE(readAllOf(path), QByteArray("kept\n"));
    else
        QVERIFY(!QFileInfo::exists(path));

    // The same goes for a settings file that is a FIFO: nothing waits for it.
    if (QTest::currentDataTag() == QByteArray("record and trace")) {
        // toolEnvironment() puts the settings folder here as well. One row is enough for this
        // part, since it does not depend on the arguments.
        const QString settings = m_data->filePath(QStringLiteral("qelvo/qelvo.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
        QVERIFY(makeFifo(settings));
        QProcess list;
        list.setProcessEnvironment(toolEnvironment());
        list.start(qEnvironmentVariable("QELVO_BINARY_DIR") + QStringLiteral("/qelvo"), {"--list-ports"});
        // The result is kept and a hanging process killed before the check, which returns from the
        // test when it fails.
        const bool ended = list.waitForFinished(5000);
        if (!ended)
            list.kill();
        QVERIFY(ended);
        QCOMPARE(list.exitCode(), 0);
        QVERIFY(list.readAllStandardError().contains("is not a regular file"));
    }
}

// Known replies from a scripted peer: every row holds what the window
// shows, the readings as numbers.
void TestRecords::recordShowsWhatTheWindowShows()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // The values are chosen for their display: 5 needs its leading zeros as 0.05, -125 is below
    // zero, and 65535, the largest 16-bit value, shows as 655.35.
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
        // The file has content already. The record must keep it and add its rows without a header,
        // whereas the journal refuses a file that does not start with its own.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier run\n");
    }
    CommandLineOptions options;
    options.record = path;
    startWindow(pty.slavePath(), options);
    QSignalSpy measurements(&m_dlg->session(), &InstrumentSession::measurementDecoded);
    QSignalSpy statuses(&m_dlg->session(), &InstrumentSession::statusDecoded);
    // Two of each, so that there are rows from after both kinds of reply, with readings and states
    // filled in.
    QTRY_VERIFY_WITH_TIMEOUT(measurements.size() >= 2 && statuses.size() >= 2, 8000);
    // Stops the polling, so the window and the file stay as they are while they are compared.
    m_dlg->session().timers().killAll();

    const QList<QStringList> rows = readCsv(path);
    QCOMPARE(rows.value(0), QStringList{"an earlier run"});
    QVERIFY(rows.size() >= 5);
    const QStringList shown{text(*m_dlg, 1026), text(*m_dlg, 1024), text(*m_dlg, 1025), text(*m_dlg, 1021),
                            text(*m_dlg, 1023)};
    QCOMPARE(shown, (QStringList{"0.05", "101.3", "-12.5", "655.35", " 4.62"}));
    // The window pads the small flow value with a blank, " 4.62"; the record holds the plain
    // number.
    QStringList numbers;
    for (const QString &s : shown)
        numbers << s.trimmed();
    QStringList states;
    for (int id : {1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018})
        states << text(*m_dlg, id);
    // The codes behind the calibration texts: 0x13 is flow 1, waiting, and oxygen 3, running; 0x30
    // is zeroing 3 and pressure 0, which shows no text; 0x04 is temperature done.
    QCOMPARE(states, (QStringList{"低量程", "正常", "正常", "正常", "等待低点标定", "正在高点标定", "正在调零",
                                  "标定成功", ""}));
    QStringList lamps;
    for (int channel : {CH_PREHEAT, CH_FLOW, CH_OXYGEN, CH_TEMPERATURE, CH_PRESSURE, CH_O2ZERO})
        lamps << (m_dlg->m_lampState[channel] == LAMP_BLINK ? "blinking" : "green");
    // The two channels with a running code, oxygen and zeroing, blink. Flow, which waits for its
    // second point, stays green like the idle ones.
    QCOMPARE(lamps, (QStringList{"green", "green", "blinking", "green", "green", "blinking"}));

    // The first reply is the status reply: no readings yet.
    QCOMPARE(rows[1].size(), ReadingsRecord::header().size());
    QCOMPARE(rows[1].mid(1, 6), (QStringList{"status", "", "", "", "", ""}));
    // Index 0 is the earlier line and 1 the row without readings. In the others, columns 2 to 6
    // are readings, 7 to 15 states, and the lamps start at 16.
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
    // Enough lines for several requests and replies in both directions before the run is ended.
    QTRY_VERIFY_WITH_TIMEOUT(traceLines() >= 12, 15000);
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));

    // Joins the bytes of each direction. The two sides may cut the same stream into lines
    // differently, so only the joined bytes can be compared. Lines that do not parse, such as
    // other output of the simulator, are passed over.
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
    // In the tool's own file nothing may be passed over: each line that is not empty has to parse.
    for (const QByteArray &line : traceText.split('\n')) {
        LogLine parsed;
        QVERIFY2(line.isEmpty() || LogLine::parse(line, parsed), line.constData());
    }
    QByteArray toolSent, toolRead;
    streams(traceText, toolSent, toolRead);
    QVERIFY(toolSent.startsWith(QByteArray::fromHex("02 80 03 7B")));
    // Until the simulator has logged whatever the tool sent last.
    QByteArray log;
    // The log grows with each call and is split again from its start. The two arrays are added to,
    // so a caller has to pass empty ones.
    const auto simulatorStreams = [&](QByteArray &sent, QByteArray &read) {
        log += simulator.readAllStandardOutput();
        streams(log, sent, read);
    };
    const auto loggedAll = [&] {
        QByteArray sent, read;
        simulatorStreams(sent, read);
        // The simulator's output can lag behind, so the comparison waits until it has logged at
        // least as many bytes as the tool sent.
        return read.size() >= toolSent.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(loggedAll(), 5000);
    simulator.terminate();
    QVERIFY(simulator.waitForFinished(5000));
    QByteArray simSent, simRead;
    simulatorStreams(simSent, simRead);
    // What one side sent is what the other side read, so the directions are crossed.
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
    QTRY_VERIFY_WITH_TIMEOUT(trendOf(*m_dlg) && trendOf(*m_dlg)->isVisible(), 3000);
    // Turns null when the window is destroyed, which is how the test sees that closing deletes the
    // trend and does not merely hide it.
    QPointer<QWidget> trend = trendOf(*m_dlg);
    // Made to fit a screen lower than its own height with its frame
    // (offscreen's is 800 px): the last chart is not cut off at the bottom.
    const QRect room = trend->screen()->availableGeometry();
    QVERIFY2(room.contains(trend->frameGeometry()),
             qPrintable(QStringLiteral("trend at %1,%2 %3x%4 on a screen of %5x%6")
                            .arg(trend->frameGeometry().x()).arg(trend->frameGeometry().y())
                            .arg(trend->frameGeometry().width()).arg(trend->frameGeometry().height())
                            .arg(room.width()).arg(room.height())));
    QTRY_VERIFY_WITH_TIMEOUT(chartPoints(*trend, 0).size() >= 2, 8000);
    // Chart 2 is the pressure and chart 4 the oxygen, with the same decimals applied as in the
    // window: 1013 becomes 101.3 and 2090 becomes 20.9.
    QCOMPARE(chartPoints(*trend, 2).last().y(), 101.3);
    QCOMPARE(chartPoints(*trend, 4).last().y(), 20.9);

    trend->close();
    QTRY_VERIFY(trend.isNull());
    // Counted after the trend is gone; two more requests show that closing it did not stop the
    // polling.
    const int before = instrument.requests(CMD_READ_MEASURE);
    QTRY_VERIFY_WITH_TIMEOUT(instrument.requests(CMD_READ_MEASURE) >= before + 2, 8000);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(text(*m_dlg, 1026), QStringLiteral("20.90"));
    QVERIFY(m_boxes->calls().isEmpty());
}

void TestRecords::chartsOnlyWithTheTrend_data()
{
    QTest::addColumn<bool>("trend");
    QTest::addColumn<QString>("module"); // QELVO_TREND_MODULE, relative to the run's folder; empty: unset
    QTest::addColumn<bool>("charts");    // the chart library mapped
    QTest::addColumn<QString>("said");   // the line on standard error after "qelvo: no trend window: "
    QTest::newRow("no trend") << false << QString() << false << QString();
    QTest::newRow("trend") << true << QString() << true << QString();
    QTest::newRow("trend, no module") << true << QStringLiteral("gone.so") << false << QStringLiteral("no {}");
    QTest::newRow("trend, not a library")
        << true << QStringLiteral("text.so") << false << QStringLiteral("Failed to extract plugin meta data from '{}'");
    // The broker client's module offers another interface.
    QTest::newRow("trend, another module") << true << QStringLiteral("broker.so") << false
                                           << QStringLiteral("{} offers org.qelvo.BrokerPlugin/1.0, not the trend's module");
}

// The chart library comes with the trend's module, and only with it; a
// module that cannot be loaded is said once, and the tool polls on
// without the trend.
void TestRecords::chartsOnlyWithTheTrend()
{
    QFETCH(bool, trend);
    QFETCH(QString, module);
    QFETCH(bool, charts);
    QFETCH(QString, said);
    const QString bin = qEnvironmentVariable("QELVO_BINARY_DIR");
    const QString link = m_data->filePath(QStringLiteral("ttyQELVO"));
    const QString record = m_data->filePath(QStringLiteral("record.csv"));
    QFile text(m_data->filePath(QStringLiteral("text.so")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();
    QFile::remove(m_data->filePath(QStringLiteral("broker.so")));
    QVERIFY(QFile::copy(bin + QStringLiteral("/qelvo-broker.so"), m_data->filePath(QStringLiteral("broker.so"))));
    QProcess simulator;
    simulator.start(bin + QStringLiteral("/qelvo-sim"), {"--link", link, "--preheat", "0"});
    QVERIFY(simulator.waitForReadyRead(5000));
    QProcess tool;
    QProcessEnvironment environment = toolEnvironment();
    // A value from the environment of whoever runs the suite would otherwise decide the rows that
    // leave the variable unset.
    environment.remove(QStringLiteral("QELVO_TREND_MODULE"));
    if (!module.isEmpty())
        environment.insert(QStringLiteral("QELVO_TREND_MODULE"), m_data->filePath(module));
    tool.setProcessEnvironment(environment);
    QStringList arguments{"--port", "COM2=" + link, "--record", record};
    if (trend)
        arguments << QStringLiteral("--trend");
    tool.start(bin + QStringLiteral("/qelvo"), arguments);
    QVERIFY(tool.waitForStarted(5000));
    // A measurement in the record: the trend, asked for at the start, was
    // opened or refused before the first request.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The file is opened again at each try, so the lambda sees what has been added since.
            QFile file(record);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(",measurement,");
        }(),
        8000);
    // Lists the libraries mapped into the process. It has to be read before the tool is ended, as
    // it goes away with the process.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(tool.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QCOMPARE(mapped.contains("libQt6Charts"), charts);
    // The identification socket is the C library's: no network library.
    QVERIFY(!mapped.contains("libQt6Network"));
    QCOMPARE(tool.state(), QProcess::Running);
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), 0);
    // The offscreen platform has its own lines to say.
    const QStringList lines = QString::fromLocal8Bit(tool.readAllStandardError())
                                  .split(QLatin1Char('\n'))
                                  .filter(QStringLiteral("trend"));
    if (said.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        // Only the beginning is compared, so the library loader may add its own details after it.
        const QString expected = QStringLiteral("qelvo: no trend window: ")
            + QString(said).replace(QStringLiteral("{}"), m_data->filePath(module));
        QVERIFY2(lines.constFirst().startsWith(expected), qPrintable(lines.constFirst()));
    }
    simulator.terminate();
    simulator.waitForFinished(5000);
}

void TestRecords::trendKeepsTenMinutes()
{
    TrendWindow trend;
    const QDateTime start = QDateTime::currentDateTime();
    Measurement m;
    m.pressure = {1013, 1};
    // The window is ten minutes, so the reading at minute 11 pushes out minute 0 and keeps minute
    // 5.
    for (int minute : {0, 5, 11}) {
        m.pressure.raw = 1000 + minute;
        trend.addMeasurement(m, start.addSecs(minute * 60));
        // Puts the first two readings on the chart, so minute 0 must later be removed from points
        // already drawn, not just from those still pending.
        if (minute == 5)
            trend.applyPending();
    }
    trend.applyPending();
    const QList<QPointF> points = trend.points(2);
    QCOMPARE(points.size(), 2);
    // The x axis is in milliseconds since the epoch, and the oldest point left is the one of
    // minute 5.
    QCOMPARE(points.first().x(), double(start.addSecs(5 * 60).toMSecsSinceEpoch()));
    QCOMPARE(points.last().y(), 101.1);
}

// An hour at the poll rate: the lists the charts hold stay the size of
// the window, however many readings have passed through them.
void TestRecords::trendHoldsNoMoreThanItsWindow()
{
    TrendWindow trend;
    const QDateTime start = QDateTime::currentDateTime();
    Measurement m;
    constexpr qint64 POLL_MS = 1200;
    // 3600 s at 1.2 s a poll are 3000 steps, or 3001 readings with the first.
    for (qint64 at = 0; at <= 60 * 60 * 1000; at += POLL_MS) {
        // The value cycles through seven steps, 20.90 to 20.96, so neighbouring points differ.
        m.oxygen = {2090 + int(at / POLL_MS % 7), 2};
        trend.addMeasurement(m, start.addMSecs(at));
        trend.applyPending();
    }
    // A span holds one point more than it has intervals: 12,000 ms at 1200 ms would give 10 + 1 =
    // 11.
    const qsizetype window = (TrendWindow::SPAN_MS + TrendWindow::AHEAD_MS) / POLL_MS + 1;
    for (int reading = 0; reading < TrendWindow::READINGS; ++reading) {
        const QList<QPointF> points = trend.points(reading);
        QVERIFY(points.size() <= window);
        // Checks the memory reserved, not just the points shown. A growing list may reserve up to
        // about double its size, but room for the whole hour would mean that removed points never
        // give their space back.
        QVERIFY2(points.capacity() <= 2 * window,
                 qPrintable(QStringLiteral("chart %1 holds room for %2 points, shows %3")
                                .arg(reading).arg(points.capacity()).arg(points.size())));
    }
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
