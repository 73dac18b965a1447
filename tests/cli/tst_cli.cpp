// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-cli run as a script runs it, against the real qelvo-sim with its
// fault options: exit statuses, what goes to the wire, the journal and the
// output formats against the documented schema.

#include "support/JsonSchema.h"
#include "support/PrivateFolders.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QStandardPaths>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The build or test runner has to set QELVO_BINARY_DIR. Without it the path becomes "/qelvo-cli",
// which initTestCase() looks for before any test runs.
QString binary(const QString &name)
{
    return qEnvironmentVariable("QELVO_BINARY_DIR") + QLatin1Char('/') + name;
}

// The programs' settings, data and runtime folder in the test's folder: the
// simulator and qelvo-cli share the runtime folder, as they do in a
// user's session.
QProcessEnvironment environment(const QString &folder)
{
    return PrivateFolders(folder);
}

// The real simulator with its log of the wire, on a link in a folder of its own.
class Simulator
{
public:
    Simulator(const QString &folder, const QStringList &arguments) : m_link(folder + QStringLiteral("/com"))
    {
        m_process.setProgram(binary(QStringLiteral("qelvo-sim")));
        m_process.setArguments(QStringList{QStringLiteral("--link"), m_link, QStringLiteral("--log"),
                                           QStringLiteral("--preheat"), QStringLiteral("0")}
                               + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(environment(folder));
        m_process.start();
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(m_link) && clock.elapsed() < 5000)
            QTest::qWait(20);
    }
    ~Simulator() { stop(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString link() const { return m_link; }
    // The pseudo-terminal, the first line the simulator prints.
    QString device()
    {
        received();
        return QString::fromLocal8Bit(m_log.left(m_log.indexOf('\n')));
    }

    // The frames the simulator received since the last call, as hex.
    QStringList received()
    {
        // QProcess takes in output only while it waits or an event loop runs, so this short wait
        // fetches what has arrived and gives the latest frames up to 50 ms to come.
        m_process.waitForReadyRead(50);
        m_log += m_process.readAllStandardOutput();
        QStringList frames;
        // The whole log is split anew at each call, so the list holds the frames from the
        // simulator's start onwards. A line cut off at the end of one read is complete at the next
        // call.
        for (const QByteArray &line : m_log.split('\n')) {
            // The frame begins four characters after the match, the length of " RX ": a line "120
            // RX 02 80 03 7B" gives "02 80 03 7B".
            const qsizetype rx = line.indexOf(" RX ");
            if (rx >= 0)
                frames << QString::fromLatin1(line.mid(rx + 4)).trimmed();
        }
        return frames;
    }
    // The simulator's time stamps of the frames it received, in ms.
    QList<int> receivedAt()
    {
        // Called for its side effect, bringing m_log up to date; the returned frames are not
        // needed.
        received();
        QList<int> stamps;
        for (const QByteArray &line : m_log.split('\n')) {
            if (line.contains(" RX "))
                stamps << line.left(line.indexOf(' ')).toInt();
        }
        return stamps;
    }
    // The calibration and zeroing frames among them.
    QStringList calibrationFrames()
    {
        QStringList frames;
        for (const QString &frame : received()) {
            // The second byte is the command. "02 A6 05 00 54 FF" gives "A6" and is kept; the
            // handshake "02 80 03 7B" gives "80" and is dropped, like the requests for readings.
            const QString command = frame.section(QLatin1Char(' '), 1, 1);
            if (command.startsWith(QLatin1Char('A')))
                frames << frame;
        }
        return frames;
    }

private:
    QString m_link;
    QProcess m_process;
    // Grows for as long as the simulator lives and is never cleared. Tests rely on this when they
    // ask for the frames more than once.
    QByteArray m_log;
};

struct Run
{
    // -1 stands for a program that did not exit by itself. No test expects it, so such a run
    // cannot pass for a proper exit status.
    int status = -1;
    QByteArray out;
    QByteArray err;
    // Output that ends in a line break splits into one empty piece too many, which is dropped:
    // "a\nb\n" gives two lines, and no output gives none. Empty lines in between still count.
    QList<QByteArray> lines() const
    {
        QList<QByteArray> lines = out.split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }
};

// Fills a process owned by the caller, because QProcess cannot be copied and QVERIFY needs a
// function that returns nothing. A failed start marks the test as failed, but the caller goes on.
void startCli(QProcess &process, const QString &folder, const QStringList &arguments)
{
    process.setProgram(binary(QStringLiteral("qelvo-cli")));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment(folder));
    process.start();
    QVERIFY(process.waitForStarted(5000));
}

Run finished(QProcess &process)
{
    Run run;
    if (!process.waitForFinished(30000))
        process.kill();
    // Death by a signal counts as a crash and gives -1. The tests that expect 130 or 143 thus
    // prove that the program caught the signal and exited on its own.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Holds only what has not been read yet; text that waitForOutput() took before is missing
    // here.
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

Run cli(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    startCli(process, folder, arguments);
    return finished(process);
}

// The journal of runs against the simulator.
QList<QStringList> journal(const QString &folder)
{
    QFile file(folder + QStringLiteral("/data/qelvo/simulated/calibrations.csv"));
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    file.readLine(); // header
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The test's values hold no quoted commas.
        rows << line.split(QLatin1Char(','));
    }
    return rows;
}

// Text that is not a JSON object gives an empty object, whose lookups yield empty strings, so the
// comparison that follows fails instead of the parsing.
QJsonObject json(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// What the first record on standard output waits for.
void waitForOutput(QProcess &process, QByteArray &out, const QByteArray &what)
{
    // Collects output until the text appears, for at most 10 s, and does not fail by itself. What
    // it reads goes to out and is gone from the process.
    QElapsedTimer clock;
    clock.start();
    while (!out.contains(what) && clock.elapsed() < 10000) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
    }
}
} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void twoPointCalibration_data();
    void twoPointCalibration();
    void simulatedHoweverReached_data();
    void simulatedHoweverReached();
    void outcomes_data();
    void outcomes();
    void leftWaitingIsFinishedByItsPoint();
    void refusedWhileCalibrating();
    void signalDuringTheWait_data();
    void signalDuringTheWait();
    void busyPort();
    void pulledDevice();
    void watchCount_data();
    void watchCount();
    void readAgainstTheSchema();
    void promptCadenceKeepsTheDeadline();
    void watchKeepsTheWindowsPace();
    void watchIntoHead();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void startsOnComTwo();
    void outputCannotBeWritten_data();
    void outputCannotBeWritten();
    void permissionAdvice_data();
    void permissionAdvice();

private:
    JsonSchema m_schema{QStringLiteral(QELVO_CLI_SCHEMA)};
};

void TestCli::initTestCase()
{
    // A failure here makes QTest skip the tests, so a missing program is reported once with its
    // reason and not as a row of failed runs.
    QVERIFY2(QFile::exists(binary(QStringLiteral("qelvo-cli"))), "qelvo-cli is not built");
    QVERIFY2(!m_schema.isEmpty(), "the schema cannot be read");
}

void TestCli::twoPointCalibration_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("frames");  // what reaches the instrument, in order
    QTest::addColumn<QStringList>("outcomes"); // the journal's outcome rows
    QTest::addColumn<QString>("reading");      // the form of the readings before and afterwards

    const QString flowReading = QStringLiteral("^actual flow \\d+\\.\\d\\d m³/min; standard flow \\d+\\.\\d\\d m³/min$");
    const QStringList twoPoints{QStringLiteral("等待低点标定"), QStringLiteral("标定成功")};
    QTest::newRow("flow") << QStringList{"calibrate", "flow", "--high", "50,101.3,25,20", "--low", "10,101.3,25,20"}
                          << QStringList{"02 A6 05 00 54 FF", "02 A7 05 00 10 42"} << twoPoints << flowReading;
    QTest::newRow("oxygen") << QStringList{"calibrate", "oxygen", "--high", "20.9", "--low", "0"}
                            << QStringList{"02 A2 05 08 2A 25", "02 A3 05 00 00 56"} << twoPoints
                            << QStringLiteral("^\\d+\\.\\d\\d %$");
    // Temperature starts at its low point.
    QTest::newRow("temperature") << QStringList{"calibrate", "temperature", "--high", "80", "--low", "20"}
                                 << QStringList{"02 A8 05 00 C8 89", "02 A9 05 03 20 2D"}
                                 << QStringList{QStringLiteral("等待高点标定"), QStringLiteral("标定成功")}
                                 << QStringLiteral("^-?\\d+\\.\\d ℃$");
    QTest::newRow("pressure") << QStringList{"calibrate", "pressure", "--high", "120", "--low", "80.5"}
                              << QStringList{"02 A4 05 04 B0 A1", "02 A5 05 03 25 2C"} << twoPoints
                              << QStringLiteral("^\\d+\\.\\d kPa$");
    QTest::newRow("zero") << QStringList{"zero"} << QStringList{"02 A1 03 5A"}
                          << QStringList{QStringLiteral("调零成功")} << QStringLiteral("^\\d+\\.\\d\\d %$");
}

void TestCli::twoPointCalibration()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, reading);
    QTemporaryDir folder;
    Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("0.3")});
    const Run run = cli(folder.path(), arguments + QStringList{"--device", sim.link(), "--format", "json"});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(sim.calibrationFrames(), frames);

    // Each point: sent, running, ended; then the result.
    QStringList events;
    for (const QByteArray &line : run.lines()) {
        QVERIFY2(m_schema.check(QStringLiteral("calibration_event"), line).isEmpty(),
                 qPrintable(m_schema.check(QStringLiteral("calibration_event"), line)));
        events << json(line).value(QStringLiteral("event")).toString();
    }
    QStringList expected;
    for (qsizetype i = 0; i < frames.size(); ++i)
        expected << "sent" << "running" << "ended";
    QCOMPARE(events, expected << "result");

    // The simulated journal: a row for each frame, then its outcome, each
    // with the channel's reading, before and afterwards; the real one is
    // not touched.
    const QList<QStringList> rows = journal(folder.path());
    QCOMPARE(rows.size(), frames.size() * 2);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("data/qelvo/calibrations.csv"))));
    const QRegularExpression form(reading);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QCOMPARE(rows[2 * i][7], frames[i]);
        QCOMPARE(rows[2 * i + 1][8], outcomes[i]);
        for (const QStringList &row : {rows[2 * i], rows[2 * i + 1]})
            QVERIFY2(form.match(row.value(10)).hasMatch(), qPrintable(row.join(QLatin1Char(','))));
    }
}

void TestCli::outcomes_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");  // on standard error
    QTest::addColumn<int>("frames");    // calibration frames that went out
    QTest::addColumn<bool>("talked");   // whether anything reached the instrument

    const QStringList flow{"calibrate", "flow", "--high", "50,101.3,25,20", "--low", "10,101.3,25,20"};
    QTest::newRow("the simulator fails the second point")
        << QStringList{"--fail-cal", "--cal-seconds", "0.3"} << flow << 1 << "failed (标定失败)" << 2 << true;
    QTest::newRow("a value out of range")
        << QStringList{} << QStringList{"calibrate", "pressure", "--high", "2000", "--low", "1"} << 2
        << "--high: Enter a number between 0 and 1000." << 0 << false;
    QTest::newRow("a gas temperature out of its range")
        << QStringList{} << QStringList{"calibrate", "flow", "--high", "50,101.3,-200,20", "--low", "10,101.3,25,20"}
        << 2 << "--high 温度: Enter a number between -100 and 1000." << 0 << false;
    QTest::newRow("not a number")
        << QStringList{} << QStringList{"calibrate", "oxygen", "--high", "20,9", "--low", "0"} << 2
        << "--high: Enter a number." << 0 << false;
    QTest::newRow("the flow's refusal")
        << QStringList{} << QStringList{"calibrate", "flow", "--high", "0.5,101.3,25,20", "--low", "10,101.3,25,20"}
        << 2 << "--high: 请输入正确参数，否则不能进行标定！" << 0 << false;
    QTest::newRow("a v the frame cannot carry")
        << QStringList{} << QStringList{"calibrate", "oxygen", "--high", "900", "--low", "0"} << 2
        << "请输入正确参数" << 0 << false;
    QTest::newRow("a timeout") << QStringList{"--cal-seconds", "5"}
                               << QStringList{"calibrate", "pressure", "--high", "120", "--low", "80", "--timeout", "0.4"}
                               << 5 << "no outcome of the pressure high point within 0.4 s" << 1 << true;
    QTest::newRow("no handshake") << QStringList{"--no-handshake"} << flow << 4 << "no answer to the handshake" << 0
                                  << true;
    QTest::newRow("a silent instrument") << QStringList{"--silent"} << QStringList{"read"} << 4
                                         << "no answer to the handshake" << 0 << true;
    QTest::newRow("a bad device") << QStringList{} << QStringList{"read", "--device", "/nonexistent/tty"} << 3
                                  << "cannot use /nonexistent/tty: " << 0 << false;
    QTest::newRow("a usage error") << QStringList{} << QStringList{"read", "--count", "3"} << 2
                                   << "--count does not go with read" << 0 << false;
    QTest::newRow("a garbled stream") << QStringList{"--bad-checksum", "--stray", "5", "--cal-seconds", "0.3"}
                                      << QStringList{"calibrate", "pressure", "--point", "high", "--high", "120"} << 0
                                      << "" << 1 << true;
}

void TestCli::outcomes()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    QFETCH(int, frames);
    QFETCH(bool, talked);
    QTemporaryDir folder;
    Simulator sim(folder.path(), simulator);
    if (!arguments.contains(QStringLiteral("--device")))
        arguments << "--device" << sim.link();
    const Run run = cli(folder.path(), arguments);
    QVERIFY2(run.status == status, run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(says), run.err.constData());
    // One line; a command line refused before anything is opened adds
    // where to look.
    if (status != 0)
        QCOMPARE(run.err.count('\n'), status == 2 && !talked ? 2 : 1);
    QCOMPARE(sim.calibrationFrames().size(), frames);
    QCOMPARE(!sim.received().isEmpty(), talked);
}

// The point a calibration left waiting for is the one that goes next: the
// flag decides, and a run that asks for the other point is refused.
void TestCli::leftWaitingIsFinishedByItsPoint()
{
    QTemporaryDir folder;
    // The runs below share this simulator, so each one meets the state that the one before left in
    // the instrument.
    Simulator sim(folder.path(), {"--cal-seconds", "0.3", "--hold-seconds", "60"});
    const QStringList device{"--device", sim.link()};
    // A fresh instrument takes the high point of oxygen first, so the low point alone is refused.
    QCOMPARE(cli(folder.path(), QStringList{"calibrate", "oxygen", "--point", "low", "--low", "0"} + device).status, 2);
    QCOMPARE(cli(folder.path(), QStringList{"calibrate", "oxygen", "--point", "high", "--high", "20.9"} + device).status, 0);
    const Run both = cli(folder.path(), QStringList{"calibrate", "oxygen", "--high", "20.9", "--low", "0"} + device);
    QCOMPARE(both.status, 2);
    QVERIFY2(both.err.contains("finish it with --point low"), both.err.constData());
    QCOMPARE(cli(folder.path(), QStringList{"calibrate", "oxygen", "--point", "low", "--low", "0"} + device).status, 0);
    // Exactly the two accepted runs put a frame on the wire; the two refused ones sent no
    // calibration frame.
    QCOMPARE(sim.calibrationFrames(), (QStringList{"02 A2 05 08 2A 25", "02 A3 05 00 00 56"}));
}

void TestCli::refusedWhileCalibrating()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--cal-seconds", "30"});
    const QStringList device{"--device", sim.link()};
    QProcess first;
    startCli(first, folder.path(), QStringList{"calibrate", "pressure", "--point", "high", "--high", "120"} + device);
    QByteArray out;
    // Seeing "running" means that the frame was sent and the instrument is busy. Stopping the
    // program earlier could leave nothing to refuse the second run.
    waitForOutput(first, out, "running");
    // This ends the program but not the calibration in the instrument, which takes 30 s and is
    // what the second run meets.
    first.terminate();
    QCOMPARE(finished(first).status, 143);
    const Run second = cli(folder.path(), QStringList{"calibrate", "pressure", "--high", "120", "--low", "80"} + device);
    QVERIFY2(second.status == 2, qPrintable(sim.received().join(QLatin1Char('\n')) + QString::fromUtf8(second.err)));
    QVERIFY2(second.err.contains("running already"), second.err.constData());
    QCOMPARE(sim.calibrationFrames().size(), 1);
}

void TestCli::signalDuringTheWait_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    // The reader of standard output went away (0: no signal).
    QTest::newRow("standard output closed") << 0 << 141;
}

void TestCli::signalDuringTheWait()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--cal-seconds", "30"});
    const QStringList calibrate{"calibrate", "flow", "--high", "50,101.3,25,20", "--low", "10,101.3,25,20",
                                "--device", sim.link()};
    if (signal) {
        QProcess process;
        startCli(process, folder.path(), calibrate);
        QByteArray out;
        waitForOutput(process, out, "running");
        ::kill(static_cast<pid_t>(process.processId()), signal);
        QCOMPARE(finished(process).status, status);
    } else {
        // Into head, which goes after the lines of the frame sent and of the
        // point running, while the point runs on and nothing is written.
        QProcess shell;
        QProcessEnvironment env = environment(folder.path());
        env.insert(QStringLiteral("STATUS"), folder.filePath(QStringLiteral("status")));
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("sh"), QStringList{"-c", "{ \"$0\" \"$@\"; echo $? > \"$STATUS\"; } | head -n 2",
                                                      binary(QStringLiteral("qelvo-cli"))}
                                              + calibrate);
        const Run run = finished(shell);
        QVERIFY2(run.out.startsWith("flow high: sent the frame "), run.out.constData());
        QFile file(folder.filePath(QStringLiteral("status")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed().toInt(), status);
    }
    const qsizetype heard = sim.received().size();

    // The point is journalled as left without an outcome.
    const QList<QStringList> rows = journal(folder.path());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][4], QStringLiteral("high"));
    QVERIFY2(rows[1][8].startsWith(QStringLiteral("ended without an outcome")), qPrintable(rows[1][8]));
    QCOMPARE(rows[1][9], QStringLiteral("stopped"));
    // The port and its lock are free again.
    QCOMPARE(cli(folder.path(), {"read", "--device", sim.link()}).status, 0);
    // Nothing more after the exit: the next frame heard is the next run's handshake.
    QCOMPARE(sim.received().mid(heard).value(0), QStringLiteral("02 80 03 7B"));
}

void TestCli::busyPort()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {});
    QProcess watcher;
    startCli(watcher, folder.path(), {"watch", "--for", "5", "--device", sim.link()});
    QByteArray out;
    waitForOutput(watcher, out, "status");
    const Run second = cli(folder.path(), {"read", "--device", sim.link()});
    QCOMPARE(second.status, 6);
    QVERIFY2(second.err.contains("qelvo-cli: another program holds " + sim.link().toUtf8() + " (process "
                                 + QByteArray::number(watcher.processId()) + ", by its lock file)"),
             second.err.constData());
    watcher.terminate();
    QCOMPARE(finished(watcher).status, 143);
}

void TestCli::pulledDevice()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {});
    QProcess watcher;
    startCli(watcher, folder.path(), {"watch", "--device", sim.link()});
    QByteArray out;
    waitForOutput(watcher, out, "status");
    sim.stop();
    const Run run = finished(watcher);
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.startsWith("qelvo-cli: " + sim.link().toUtf8() + " is gone ("), run.err.constData());
}

void TestCli::watchCount_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("lines");
    QTest::newRow("text") << "text" << 5;
    QTest::newRow("json") << "json" << 5;
    QTest::newRow("csv") << "csv" << 6; // with its header
}

void TestCli::watchCount()
{
    QFETCH(QString, format);
    QFETCH(int, lines);
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--abnormal", "pressure"});
    const Run run = cli(folder.path(), {"watch", "--count", "5", "--interval", "100ms", "--format", format, "--device",
                                        sim.link()});
    QVERIFY2(run.status == 0, run.err.constData());
    const QList<QByteArray> output = run.lines();
    QCOMPARE(output.size(), lines);
    // Status and measurement replies in turn, the status first.
    const QList<QByteArray> records = format == QLatin1String("csv") ? output.mid(1) : output;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray &record = records[i];
        const bool status = i % 2 == 0;
        if (format == QLatin1String("json")) {
            const QString definition = status ? QStringLiteral("watch_status") : QStringLiteral("watch_measurement");
            QVERIFY2(m_schema.check(definition, record).isEmpty(), qPrintable(m_schema.check(definition, record)));
            if (status)
                QCOMPARE(json(record)["sensors"].toObject()["pressure_state"].toObject()["key"].toString(), QStringLiteral("abnormal"));
        } else if (format == QLatin1String("csv")) {
            QCOMPARE(record.count(','), output[0].count(','));
            QCOMPARE(record.split(',')[1], status ? QByteArray("status") : QByteArray("measurement"));
        } else {
            QVERIFY(record.contains(status ? " status " : " measurement "));
        }
    }
}

void TestCli::simulatedHoweverReached_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("its pseudo-terminal") << QStringLiteral("device");
    QTest::newRow("a link of the user's own") << QStringLiteral("own link");
}

// The simulator's device by another path than its --link: the calibration
// is journalled among the simulated ones all the same.
void TestCli::simulatedHoweverReached()
{
    QFETCH(QString, path);
    QTemporaryDir folder;
    Simulator sim(folder.path(), {QStringLiteral("--cal-seconds"), QStringLiteral("0.3")});
    QString device = sim.device();
    QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));
    if (path == QLatin1String("own link")) {
        QVERIFY(QFile::link(device, folder.filePath(QStringLiteral("analyzer"))));
        device = folder.filePath(QStringLiteral("analyzer"));
    }
    const Run run = cli(folder.path(), {"zero", "--device", device});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(journal(folder.path()).size(), 2);
    QCOMPARE(journal(folder.path()).value(1).value(2), device);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("data/qelvo/calibrations.csv"))));
}

void TestCli::readAgainstTheSchema()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--steady", "--oxygen", "20.9", "--abnormal", "pressure"});
    const Run run = cli(folder.path(), {"read", "--format", "json", "--device", sim.link()});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(run.lines().size(), 1);
    QVERIFY2(m_schema.check(QStringLiteral("read"), run.out).isEmpty(),
             qPrintable(m_schema.check(QStringLiteral("read"), run.out)));
    // The window's decimals, kept in the number as written.
    QVERIFY2(run.out.contains("\"oxygen\":{\"value\":20.90,"), run.out.constData());
    // Parsing turns 20.90 into 20.9, which is why the check above looks at the raw bytes and the
    // fields are parsed only from here on.
    const QJsonObject read = json(run.out);
    QCOMPARE(read["sensors"].toObject()["pressure_state"].toObject()["text"].toString(), QStringLiteral("不正常"));
    QCOMPARE(read["sensors"].toObject()["oxygen_state"].toObject()["key"].toString(), QStringLiteral("normal"));
    QCOMPARE(read["lamps"].toObject()["preheat"].toString(), QStringLiteral("steady"));
    // Two requests after the handshake, nothing else.
    QCOMPARE(sim.received(), (QStringList{"02 80 03 7B", "02 88 03 73", "02 86 03 75"}));
}

// Replies that come after their 300 ms deadline: the cycle waits the whole
// deadline before each request, it takes no late reply for the one asked
// next, and read ends with its timeout.
void TestCli::promptCadenceKeepsTheDeadline()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--late"});
    const Run run = cli(folder.path(), {"read", "--timeout", "2", "--device", sim.link()});
    QCOMPARE(run.status, 5);
    // The handshake takes its second attempt; then a request every 300 ms.
    // The simulator stamps what it reads when it gets to read it, so a gap
    // may look a few ms short; a request that did not wait for its deadline
    // would come within tens of ms.
    const QList<int> stamps = sim.receivedAt();
    QVERIFY(stamps.size() >= 5);
    for (qsizetype i = 2; i < stamps.size(); ++i)
        QVERIFY2(stamps[i] - stamps[i - 1] >= 250, qPrintable(QString::number(stamps[i] - stamps[i - 1])));

}

// By default watch asks as the window does, a request every 600 ms (the
// handshake counts), status and readings in turn; --interval sets the time
// from request to request.
void TestCli::watchKeepsTheWindowsPace()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {});
    const Run run = cli(folder.path(), {"watch", "--for", "3s", "--device", sim.link()});
    QVERIFY2(run.status == 0, run.err.constData());
    const QStringList requests = sim.received();
    const QList<int> stamps = sim.receivedAt();
    // At 0, 0.6, ... 2.4 s, and one at 3 s at most.
    QVERIFY2(requests.size() >= 4 && requests.size() <= 6, qPrintable(requests.join(QLatin1Char('\n'))));
    QCOMPARE(requests[0], QStringLiteral("02 80 03 7B"));
    for (qsizetype i = 1; i < requests.size(); ++i) {
        QCOMPARE(requests[i], i % 2 ? QStringLiteral("02 88 03 73") : QStringLiteral("02 86 03 75"));
        // The simulator stamps a frame when it gets to read it: a few ms late at most.
        QVERIFY2(stamps[i] - stamps[i - 1] >= 580, qPrintable(QString::number(stamps[i] - stamps[i - 1])));
    }

    QTemporaryDir quicker;
    Simulator prompt(quicker.path(), {});
    QCOMPARE(cli(quicker.path(), {"watch", "--count", "6", "--interval", "0.1s", "--device", prompt.link()}).status, 0);
    const QList<int> quick = prompt.receivedAt();
    QVERIFY(quick.size() >= 7);
    for (qsizetype i = 1; i < quick.size(); ++i)
        QVERIFY2(quick[i] - quick[i - 1] >= 90, qPrintable(QString::number(quick[i] - quick[i - 1])));
}

// Into head: watch ends with head, and the port is free right after.
void TestCli::watchIntoHead()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {});
    QProcess shell;
    shell.setProcessEnvironment(environment(folder.path()));
    shell.start(QStringLiteral("sh"), {"-c", "\"$0\" watch --format json --device \"$1\" | head -n 1",
                                       binary(QStringLiteral("qelvo-cli")), sim.link()});
    const Run run = finished(shell);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines().size(), 1);
    QVERIFY2(m_schema.check(QStringLiteral("watch_status"), run.out).isEmpty(), run.out.constData());
    QCOMPARE(cli(folder.path(), {"read", "--device", sim.link()}).status, 0);
}

// A command line that cannot be used: one line in the style of the others,
// where to look, status 2, and nothing opened.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("a port beyond the selector's") << QStringList{"read", "--port", "COM9"}
                                                  << "--port takes COM1 to COM8, not 'COM9'";
    QTest::newRow("an unknown option") << QStringList{"read", "--bogus"} << "unknown option 'bogus'";
    QTest::newRow("a missing value") << QStringList{"read", "--port"} << "missing value after '--port'";
    QTest::newRow("a broker that is no mqtt url")
        << QStringList{"watch", "--broker", "http://x"}
        << "--broker: the broker url is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
    QTest::newRow("too short an interval") << QStringList{"watch", "--interval", "50ms"}
                                           << "--interval takes 100ms or more, not '50ms'";
    QTest::newRow("an interval for read") << QStringList{"read", "--interval", "1s"} << "--interval does not go with read";
    QTest::newRow("a port and a device") << QStringList{"read", "--port", "COM2", "--device", "/dev/null"}
                                         << "--port and --device do not go together: give one";
    QTest::newRow("a PDF without a file") << QStringList{"report", "--format", "pdf"}
                                          << "--format pdf needs --output FILE";
    QTest::newRow("a report as JSON") << QStringList{"report", "--format", "json"}
                                      << "--format of report takes text, html or pdf, not 'json'";
    QTest::newRow("a date that is none") << QStringList{"report", "--since", "2027-02-30"}
                                         << QStringLiteral("--since takes a date such as %1, not '2027-02-30'")
                                                .arg(QDate::currentDate().toString(Qt::ISODate));
    QTest::newRow("a period that ends before it begins")
        << QStringList{"report", "--since", "2027-01-05", "--until", "2027-01-04"}
        << "--until 2027-01-04 is before --since 2027-01-05";
    QTest::newRow("a period for calibrate") << QStringList{"zero", "--since", "2027-01-05"}
                                            << "--since does not go with zero";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QTemporaryDir folder;
    const Run run = cli(folder.path(), arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("qelvo-cli: %1\nTry 'qelvo-cli --help'.\n").arg(line));
    QVERIFY(run.out.isEmpty());
}

void TestCli::helpAndVersion()
{
    QTemporaryDir folder;
    for (const char *option : {"-h", "--help"}) {
        const Run help = cli(folder.path(), {QString::fromLatin1(option)});
        QCOMPARE(help.status, 0);
        // Started by its full path, it calls itself by its name.
        QVERIFY2(help.out.startsWith("Usage: qelvo-cli [options] command"), help.out.constData());
        QVERIFY2(help.out.contains("  7    standard output cannot be written"), help.out.constData());
        QVERIFY2(help.out.contains("  141  standard output was closed"), help.out.constData());
    }
    for (const char *option : {"-V", "--version"}) {
        const Run version = cli(folder.path(), {QString::fromLatin1(option)});
        QCOMPARE(version.status, 0);
        QVERIFY2(version.out.startsWith("qelvo-cli "), version.out.constData());
    }
}

// Without --port, COM2, the window's first port, by the settings' mapping;
// the journal's port column names it.
void TestCli::startsOnComTwo()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--cal-seconds", "0.3"});
    QDir().mkpath(folder.filePath(QStringLiteral("config/qelvo")));
    QFile settings(folder.filePath(QStringLiteral("config/qelvo/qelvo.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[ports]\nCOM2=" + sim.link().toUtf8() + "\n");
    settings.close();
    QCOMPARE(cli(folder.path(), {"read"}).status, 0);
    QCOMPARE(cli(folder.path(), {"zero"}).status, 0);
    const QList<QStringList> rows = journal(folder.path());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].mid(1, 2), (QStringList{"COM2", sim.link()}));
    // A device given by its path is named by it.
    QCOMPARE(cli(folder.path(), {"zero", "--device", sim.link()}).status, 0);
    QCOMPARE(journal(folder.path()).constLast().mid(1, 2), (QStringList{sim.link(), sim.link()}));
}

// Standard output on a full disk: status 7 and one line, whatever wrote.
void TestCli::outputCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("read") << QStringList{"read"};
    QTest::newRow("watch") << QStringList{"watch", "--format", "json"};
    QTest::newRow("calibrate") << QStringList{"calibrate", "pressure", "--point", "high", "--high", "120"};
    QTest::newRow("ports") << QStringList{"ports"};
    QTest::newRow("help") << QStringList{"--help"};
}

void TestCli::outputCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--cal-seconds", "30"});
    if (arguments.constFirst() != QLatin1String("ports") && arguments.constFirst() != QLatin1String("--help"))
        arguments << "--device" << sim.link();
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    startCli(process, folder.path(), arguments);
    const Run run = finished(process);
    QCOMPARE(run.status, 7);
    QCOMPARE(run.err, QByteArray("qelvo-cli: cannot write to standard output: No space left on device\n"));
    // A calibration is stopped at the line that told of its frame: nothing
    // more goes out, and the journal says the point was stopped.
    if (arguments.constFirst() == QLatin1String("calibrate")) {
        QCOMPARE(sim.calibrationFrames().size(), 1);
        const QList<QStringList> rows = journal(folder.path());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1][9], QStringLiteral("stopped"));
    }
    // The port is free again.
    QCOMPARE(cli(folder.path(), {"read", "--device", sim.link()}).status, 0);
}

// A device this user may not open: how to join its group, unless the user
// is in it already or the group may not use it; then whose it is.
void TestCli::permissionAdvice_data()
{
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("advice");
    QTest::newRow("not in the group") << false << 0660 << "only members of the group dialout may open it";
    QTest::newRow("in the group, for the owner only") << true << 0600 << "belongs to root, group dialout, mode 0600";
    QTest::newRow("not in the group, for the owner only") << false << 0600 << "belongs to root, group dialout, mode 0600";
}

void TestCli::permissionAdvice()
{
    QFETCH(bool, inGroup);
    QFETCH(int, mode);
    QFETCH(QString, advice);
    const group *dialout = ::getgrnam("dialout");
    if (::geteuid() != 0 || !dialout || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root, setpriv and the group dialout to run as a user without the permission");
    QTemporaryDir folder;
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString device = folder.filePath(QStringLiteral("ttyUSB0"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(::chown(QFile::encodeName(device).constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(device).constData(), static_cast<mode_t>(mode)), 0);
    QProcess process;
    process.setProcessEnvironment(environment(folder.path()));
    process.start(QStringLiteral("setpriv"),
                  {"--reuid=65534", "--regid=65534",
                   inGroup ? QStringLiteral("--groups=%1").arg(dialout->gr_gid) : QStringLiteral("--clear-groups"),
                   binary(QStringLiteral("qelvo-cli")), "read", "--device", device});
    const Run run = finished(process);
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.startsWith("qelvo-cli: cannot use " + device.toUtf8() + ": "), run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(advice), run.err.constData());
    QCOMPARE(run.err.contains("usermod"), advice.contains(QLatin1String("members")));
}

// Creates a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
