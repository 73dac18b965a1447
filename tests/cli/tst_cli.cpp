// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-cli run as a script runs it, against the real qelvo-sim with its
// fault options: exit statuses, what goes to the wire, the journal and the
// output formats against the documented schema.

#include "support/JsonSchema.h"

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

#include <csignal>

namespace {
QString binary(const QString &name)
{
    return qEnvironmentVariable("QELVO_BINARY_DIR") + QLatin1Char('/') + name;
}

// The programs' settings, data and runtime folder in the test's folder: the
// simulator and qelvo-cli share the runtime folder, as they do in a
// user's session.
QProcessEnvironment environment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    const QString runtime = folder + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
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
        m_process.waitForReadyRead(50);
        m_log += m_process.readAllStandardOutput();
        QStringList frames;
        for (const QByteArray &line : m_log.split('\n')) {
            const qsizetype rx = line.indexOf(" RX ");
            if (rx >= 0)
                frames << QString::fromLatin1(line.mid(rx + 4)).trimmed();
        }
        return frames;
    }
    // The simulator's time stamps of the frames it received, in ms.
    QList<int> receivedAt()
    {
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
            const QString command = frame.section(QLatin1Char(' '), 1, 1);
            if (command.startsWith(QLatin1Char('A')))
                frames << frame;
        }
        return frames;
    }

private:
    QString m_link;
    QProcess m_process;
    QByteArray m_log;
};

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    QList<QByteArray> lines() const
    {
        QList<QByteArray> lines = out.split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }
};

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
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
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

QJsonObject json(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// What the first record on standard output waits for.
void waitForOutput(QProcess &process, QByteArray &out, const QByteArray &what)
{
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

private:
    JsonSchema m_schema{QStringLiteral(QELVO_CLI_SCHEMA)};
};

void TestCli::initTestCase()
{
    QVERIFY2(QFile::exists(binary(QStringLiteral("qelvo-cli"))), "qelvo-cli is not built");
    QVERIFY2(!m_schema.isEmpty(), "the schema cannot be read");
}

void TestCli::twoPointCalibration_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("frames");  // what reaches the instrument, in order
    QTest::addColumn<QStringList>("outcomes"); // the journal's outcome rows

    const QStringList twoPoints{QStringLiteral("等待低点标定"), QStringLiteral("标定成功")};
    QTest::newRow("flow") << QStringList{"calibrate", "flow", "--high", "50,101.3,25,20", "--low", "10,101.3,25,20"}
                          << QStringList{"02 A6 05 00 54 FF", "02 A7 05 00 10 42"} << twoPoints;
    QTest::newRow("oxygen") << QStringList{"calibrate", "oxygen", "--high", "20.9", "--low", "0"}
                            << QStringList{"02 A2 05 08 2A 25", "02 A3 05 00 00 56"} << twoPoints;
    // Temperature starts at its low point.
    QTest::newRow("temperature") << QStringList{"calibrate", "temperature", "--high", "80", "--low", "20"}
                                 << QStringList{"02 A8 05 00 C8 89", "02 A9 05 03 20 2D"}
                                 << QStringList{QStringLiteral("等待高点标定"), QStringLiteral("标定成功")};
    QTest::newRow("pressure") << QStringList{"calibrate", "pressure", "--high", "120", "--low", "80.5"}
                              << QStringList{"02 A4 05 04 B0 A1", "02 A5 05 03 25 2C"} << twoPoints;
    QTest::newRow("zero") << QStringList{"zero"} << QStringList{"02 A1 03 5A"}
                          << QStringList{QStringLiteral("调零成功")};
}

void TestCli::twoPointCalibration()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, outcomes);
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

    // The simulated journal: a row for each frame, then its outcome; the
    // real one is not touched.
    const QList<QStringList> rows = journal(folder.path());
    QCOMPARE(rows.size(), frames.size() * 2);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("data/qelvo/calibrations.csv"))));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QCOMPARE(rows[2 * i][7], frames[i]);
        QCOMPARE(rows[2 * i + 1][8], outcomes[i]);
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
                                  << "cannot use COM1 (/nonexistent/tty)" << 0 << false;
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
    if (status != 0)
        QCOMPARE(run.err.count('\n'), 1); // one line
    QCOMPARE(sim.calibrationFrames().size(), frames);
    QCOMPARE(!sim.received().isEmpty(), talked);
}

// The point a calibration left waiting for is the one that goes next: the
// flag decides, and a run that asks for the other point is refused.
void TestCli::leftWaitingIsFinishedByItsPoint()
{
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--cal-seconds", "0.3", "--hold-seconds", "60"});
    const QStringList device{"--device", sim.link()};
    QCOMPARE(cli(folder.path(), QStringList{"calibrate", "oxygen", "--point", "low", "--low", "0"} + device).status, 2);
    QCOMPARE(cli(folder.path(), QStringList{"calibrate", "oxygen", "--point", "high", "--high", "20.9"} + device).status, 0);
    const Run both = cli(folder.path(), QStringList{"calibrate", "oxygen", "--high", "20.9", "--low", "0"} + device);
    QCOMPARE(both.status, 2);
    QVERIFY2(both.err.contains("finish it with --point low"), both.err.constData());
    QCOMPARE(cli(folder.path(), QStringList{"calibrate", "oxygen", "--point", "low", "--low", "0"} + device).status, 0);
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
    waitForOutput(first, out, "running");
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
}

void TestCli::signalDuringTheWait()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    QTemporaryDir folder;
    Simulator sim(folder.path(), {"--cal-seconds", "30"});
    QProcess process;
    startCli(process, folder.path(), {"calibrate", "flow", "--high", "50,101.3,25,20", "--low", "10,101.3,25,20",
                                      "--device", sim.link()});
    QByteArray out;
    waitForOutput(process, out, "running");
    ::kill(static_cast<pid_t>(process.processId()), signal);
    const Run run = finished(process);
    QCOMPARE(run.status, status);
    const qsizetype heard = sim.received().size();
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), heard); // nothing more after the exit

    // The point is journalled as left without an outcome.
    const QList<QStringList> rows = journal(folder.path());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][4], QStringLiteral("high"));
    QVERIFY2(rows[1][8].startsWith(QStringLiteral("ended without an outcome")), qPrintable(rows[1][8]));
    QCOMPARE(rows[1][9], QStringLiteral("stopped"));
    // The port and its lock are free again.
    QCOMPARE(cli(folder.path(), {"read", "--device", sim.link()}).status, 0);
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
    QVERIFY2(second.err.contains("held by another program"), second.err.constData());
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
    QVERIFY2(run.err.contains("is gone"), run.err.constData());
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
    const Run run = cli(folder.path(), {"watch", "--count", "5", "--format", format, "--device", sim.link()});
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

    QTemporaryDir answered;
    Simulator prompt(answered.path(), {});
    QCOMPARE(cli(answered.path(), {"watch", "--count", "6", "--device", prompt.link()}).status, 0);
    const QList<int> quick = prompt.receivedAt();
    QVERIFY(quick.size() >= 7);
    // Each request after the reply to the one before: not sooner than the
    // simulator's 20 ms answer, less the few ms its stamps may be late.
    for (qsizetype i = 1; i < quick.size(); ++i)
        QVERIFY2(quick[i] - quick[i - 1] >= 15, qPrintable(QString::number(quick[i] - quick[i - 1])));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
