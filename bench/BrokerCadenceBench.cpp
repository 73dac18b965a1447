// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-bench-broker: the window's poll cadence (300 ms steps) with the
// broker link hooked up as the window hooks it, against no broker at all:
// a broker that accepts the connection and never answers (a listener that
// reads forever), and a real mosquitto. A zeroing every few seconds keeps
// journal rows coming. Each set-up runs in a process of its own; no window
// is needed.
#include "CadenceGaps.h"
#include "broker/BrokerLink.h"
#include "broker/BrokerSettings.h"
#include "session/CalibrationJournal.h"
#include "session/InstrumentSession.h"
#include "session/PortMap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {
// Measures how evenly an instrument session polls while a broker link listens to it, and prints
// one Markdown row per set-up. Started plainly, the program runs itself again with --one for each
// set-up and waits for it before the next. That child starts the simulator and the broker, joins
// session, journal and link by signals, polls for the given time and prints six figures on one
// line. The parent splits that line by position, so the order of the figures and a standard output
// free of other text are what the two sides agree on.
constexpr int CALIBRATION_EVERY_MS = 4000;
constexpr int START_AFTER_MS = 3000;

// Port 0 lets the system choose. The server closes on return, which frees the port for the broker
// started next.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The broker of a set-up, in a process of its own: nothing, a listener
// that accepts and reads forever, or mosquitto.
bool startBroker(const QString &mode, QProcess &process, QTemporaryDir &dir, quint16 port)
{
    // Each connection gets a thread that keeps reading, so the client's writes do not stall on a
    // full socket buffer; it only never sees a reply. The thread ends when the client closes and
    // recv returns nothing.
    if (mode == QLatin1String("silent")) {
        const QString script = QStringLiteral(
                                   "import socket, threading\n"
                                   "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                   "s.bind(('127.0.0.1', %1)); s.listen(16)\n"
                                   "def drain(c):\n"
                                   "    while c.recv(4096): pass\n"
                                   "while True:\n"
                                   "    c, _ = s.accept(); threading.Thread(target=drain, args=(c,), daemon=True).start()\n")
                                   .arg(port);
        process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    } else if (mode == QLatin1String("mosquitto")) {
        const QString conf = dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The user line matters when the bench runs as root: mosquitto would otherwise switch to
        // an account of its own.
        file.write(QStringLiteral("user %1\nlistener %2 127.0.0.1\nallow_anonymous true\nlog_type error\n")
                       .arg(qEnvironmentVariable("USER", QStringLiteral("root")))
                       .arg(port)
                       .toUtf8());
        file.close();
        // Searched for in /usr/sbin alone, not along PATH. If it is not there, the start fails and
        // waitForStarted below reports it.
        process.start(QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")}),
                      {QStringLiteral("-c"), conf});
    } else {
        // No process is started for any other mode, and that counts as success.
        return true;
    }
    if (!process.waitForStarted(5000))
        return false;
    // waitForStarted only tells that the process exists, not that its port is open yet, hence the
    // pause before a client may connect.
    QThread::msleep(300); // listening
    return true;
}

// One set-up: prints "status-median status-slowest request-median
// request-slowest rows cpu-ms".
int runOne(const QString &simulator, int seconds, const QString &mode)
{
    // Holds the simulator's link, the broker's configuration and the journal. Declared first, it
    // is removed last, after the objects that use those paths.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("instrument"));
    QProcess sim;
    if (!CadenceGaps::StartSimulator(sim, simulator, link))
        return 1;
    const quint16 port = freePort();
    QProcess broker;
    // The broker's errors reach the terminal, while its standard output stays captured and cannot
    // mix with the line of figures the parent reads.
    broker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!startBroker(mode, broker, dir, port)) {
        std::fprintf(stderr, "the broker did not start\n");
        return 1;
    }
    CalibrationJournal journal(dir.filePath(QStringLiteral("qelvo/calibrations.csv")));
    PortMap::setDevice(QStringLiteral("COM2"), link);
    InstrumentSession session;
    QObject::connect(&session, &InstrumentSession::calibrationSent, [&](const SentCalibration &sent) {
        journal.frameSent(sent);
    });
    QObject::connect(&session, &InstrumentSession::statusDecoded,
                     [&](const StatusResult &status) { journal.statusDecoded(status); });
    // Direct connections run in the order they were made. The journal is connected before the
    // link, so at the end of a step its rows are flushed before journalWritten tells the link
    // about them.
    QObject::connect(&session, &InstrumentSession::stepFinished, [&] { journal.flush(); });
    QObject::connect(&session, &InstrumentSession::sendingCalibration, [&] { journal.flushBeforeFrame(); });
    std::unique_ptr<BrokerLink> publisher;
    // Without a broker no link is made and nothing more is connected, so this set-up gives the
    // cadence of session and journal alone.
    if (mode != QLatin1String("none")) {
        QString error;
        const std::optional<BrokerSettings> settings = BrokerSettings::fromValues(
            {{QStringLiteral("url"), QStringLiteral("mqtt://127.0.0.1:%1").arg(port)}}, QStringLiteral("bench"), error);
        publisher = std::make_unique<BrokerLink>(*settings, journal.path());
        BrokerLink *brokerLink = publisher.get();
        QObject::connect(&session, &InstrumentSession::measurementDecoded,
                         [brokerLink](const Measurement &m) { brokerLink->measurementDecoded(m); });
        QObject::connect(&session, &InstrumentSession::statusDecoded,
                         [brokerLink](const StatusResult &s) { brokerLink->statusDecoded(s); });
        QObject::connect(&session, &InstrumentSession::stepFinished, [brokerLink] { brokerLink->journalWritten(); });
        brokerLink->setPort(QStringLiteral("COM2"));
        brokerLink->start();
    }

    const CadenceGaps gaps = CadenceGaps::Run(session, seconds, START_AFTER_MS, CALIBRATION_EVERY_MS);
    journal.stopped();
    if (publisher)
        publisher->stop();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time of this process only; the simulator and the broker are not counted.
    // Seconds and microseconds are summed apart: 1.25 s and 0.90 s give 1000 + 1150 = 2150 ms.
    const long long cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    const QVector<qint64> &status = gaps.status, &request = gaps.request;
    QFile file(journal.path());
    // Counts line ends and leaves one line out, so five lines give 4 rows. A journal that cannot
    // be opened gives 0.
    const qsizetype rows = file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') - 1 : 0;
    // The parent picks these up by position, so a change of order or number here needs the same
    // change in main.
    std::printf("%.1f %lld %.1f %lld %lld %lld\n", CadenceGaps::Median(status),
                static_cast<long long>(CadenceGaps::Slowest(status)), CadenceGaps::Median(request),
                static_cast<long long>(CadenceGaps::Slowest(request)), static_cast<long long>(rows), cpuMs);
    broker.kill();
    broker.waitForFinished(5000);
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    // The broker client's module of this build, which is not beside the
    // bench; its children inherit it.
    if (qEnvironmentVariableIsEmpty("QELVO_BROKER_MODULE"))
        qputenv("QELVO_BROKER_MODULE", QELVO_BENCH_BROKER_MODULE);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The poll cadence with a broker that never answers."));
    parser.addHelpOption();
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qelvo-sim to run."),
                                       QStringLiteral("path"), QStringLiteral(QELVO_BENCH_SIM));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Polling per set-up (60)."),
                                           QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption oneOption(QStringLiteral("one"), QStringLiteral("Run one set-up (internal)."),
                                       QStringLiteral("none|silent|mosquitto"));
    parser.addOptions({simOption, secondsOption, oneOption});
    parser.process(app);
    // Text that is not a number reads as 0 and so becomes 10, the shortest run allowed.
    const int seconds = std::max(10, parser.value(secondsOption).toInt());
    if (parser.isSet(oneOption))
        return runOne(parser.value(simOption), seconds, parser.value(oneOption));

    struct Setup {
        const char *name;
        const char *mode;
    };
    const Setup setups[] = {{"no broker", "none"},
                            {"a broker that accepts and never answers", "silent"},
                            {"mosquitto, answering", "mosquitto"}};
    std::printf("| set-up | status to status, median | slowest | request to request, median | slowest | journal rows "
                "| processor time |\n|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Setup &setup : setups) {
        // A fresh process per set-up keeps the processor time of one out of the figures of the
        // next.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--one"), QString::fromLatin1(setup.mode), QStringLiteral("--seconds"),
                     QString::number(seconds), QStringLiteral("--sim"), parser.value(simOption)});
        // Allows a minute beyond the polling for starting and stopping: 60 seconds of polling may
        // take up to 120000 ms in all.
        child.waitForFinished(seconds * 1000 + 60000);
        // simplified drops the line end, which would otherwise stick to the last figure. A child
        // that failed before printing leaves fewer than six parts, and value() then gives blank
        // cells instead of reading past the end.
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        std::printf("| %s | %s ms | %s ms | %s ms | %s ms | %s | %s ms |\n", setup.name, qPrintable(figures.value(0)),
                    qPrintable(figures.value(1)), qPrintable(figures.value(2)), qPrintable(figures.value(3)),
                    qPrintable(figures.value(4)), qPrintable(figures.value(5)));
        // Shows each row as soon as its set-up ends, even when the output goes to a file or a
        // pipe.
        std::fflush(stdout);
    }
    return 0;
}
