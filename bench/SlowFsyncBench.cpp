// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-bench-fsync: the poll cadence while every fsync in the journal's
// folder takes 200 ms (the LD_PRELOAD shim beside it), with a zeroing
// started every few seconds so that frame and outcome rows keep coming.
// The session and the journal are hooked up as the tool hooks them; no
// window is needed. Three set-ups, each in a process of its own: a plain
// folder, the slow folder, and the slow folder with the rows written
// inside the reply step as before the mend, for comparison.
#include "CadenceGaps.h"
#include "protocol/Frames.h"
#include "session/CalibrationJournal.h"
#include "session/InstrumentSession.h"
#include "session/PortMap.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
// Runs in two roles. Without --one, main starts this same executable once per set-up, one after
// the other, with an environment that decides whether the shim is loaded, and turns the five
// figures each child prints into a table row. With --one, runOne starts a simulator, ties a
// journal to a session through signals, polls for the given time and prints those figures. The
// order of the figures is the contract between the two.
constexpr int CALIBRATION_EVERY_MS = 4000;
// Gaps are counted from this moment on, which keeps the start-up out of them; the first zeroing
// follows one period later, at about 7000 ms.
constexpr int START_CALIBRATIONS_AFTER_MS = 3000;

// One set-up: prints "status-median status-slowest request-median
// request-slowest rows".
int runOne(const QString &simulator, int seconds, bool insideStep)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("instrument"));
    QProcess sim;
    if (!CadenceGaps::StartSimulator(sim, simulator, link))
        return 1;
    // The parent sets the variable only for the slow set-ups. The journal then lies under the
    // folder the shim matches, while the simulator's link stays in this process's own directory.
    const QString folder = qEnvironmentVariable("QELVO_SLOW_FOLDER", dir.filePath(QStringLiteral("plain")));
    CalibrationJournal journal(folder + QStringLiteral("/qelvo/calibrations.csv"));
    PortMap::setDevice(QStringLiteral("COM2"), link);
    // Declared after the journal and so destroyed before it: the lambdas below hold the journal by
    // reference.
    InstrumentSession session;
    QObject::connect(&session, &InstrumentSession::calibrationSent, [&](const SentCalibration &sent) {
        journal.frameSent(sent);
    });
    QObject::connect(&session, &InstrumentSession::statusDecoded, [&](const StatusResult &status) {
        journal.statusDecoded(status);
        if (insideStep)
            journal.flush(); // where the row went before: inside the decoding
    });
    // Exactly one of the two flushes is connected, so the set-ups differ only in whether a row is
    // written during decoding or once the step has finished.
    if (!insideStep)
        QObject::connect(&session, &InstrumentSession::stepFinished, [&] { journal.flush(); });
    // Connected in both modes, so this flush does not tell them apart.
    QObject::connect(&session, &InstrumentSession::sendingCalibration, [&] { journal.flushBeforeFrame(); });

    const CadenceGaps gaps = CadenceGaps::Run(session, seconds, START_CALIBRATIONS_AFTER_MS, CALIBRATION_EVERY_MS);
    journal.stopped();

    const QVector<qint64> &status = gaps.status, &request = gaps.request;
    QFile file(journal.path());
    // One line is taken off the count, so 13 newlines give 12 rows; a file that cannot be opened
    // gives 0.
    const qsizetype rows = file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') - 1 : 0;
    std::printf("%.1f %lld %.1f %lld %lld\n", CadenceGaps::Median(status),
                static_cast<long long>(CadenceGaps::Slowest(status)), CadenceGaps::Median(request),
                static_cast<long long>(CadenceGaps::Slowest(request)), static_cast<long long>(rows));
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The poll cadence with a journal folder whose fsync is slow."));
    parser.addHelpOption();
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("qelvo-sim to run."),
                                       QStringLiteral("path"), QStringLiteral(QELVO_BENCH_SIM));
    const QCommandLineOption shimOption(QStringLiteral("shim"), QStringLiteral("The slow-fsync shim."),
                                        QStringLiteral("path"), QStringLiteral(QELVO_BENCH_SHIM));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Polling per set-up (60)."),
                                           QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption msOption(QStringLiteral("fsync-ms"), QStringLiteral("Each slow fsync (200)."),
                                      QStringLiteral("ms"), QStringLiteral("200"));
    const QCommandLineOption oneOption(QStringLiteral("one"), QStringLiteral("Run one set-up (internal)."),
                                       QStringLiteral("after|inside"));
    parser.addOptions({simOption, shimOption, secondsOption, msOption, oneOption});
    parser.process(app);
    // Text that is no number converts to 0 and so ends up as 10 too.
    const int seconds = std::max(10, parser.value(secondsOption).toInt());
    // Has to come before the table heading, or the child's heading would be read as its figures.
    if (parser.isSet(oneOption))
        return runOne(parser.value(simOption), seconds, parser.value(oneOption) == QLatin1String("inside"));

    struct Setup {
        const char *name;
        bool slow;
        const char *mode;
    };
    const Setup setups[] = {{"plain folder", false, "after"},
                            {"fsync 200 ms, rows after the step", true, "after"},
                            {"fsync 200 ms, rows inside the step (before the mend)", true, "inside"}};
    std::printf("| set-up | status to status, median | slowest | request to request, median | slowest | journal rows |\n"
                "|---|---:|---:|---:|---:|---:|\n");
    for (const Setup &setup : setups) {
        // A fresh folder for each set-up, so no journal carries over; it lives until the child has
        // been waited for.
        QTemporaryDir slow;
        QProcess child;
        // Starts from a copy of the parent's environment because setProcessEnvironment replaces
        // the whole of it. The preload thus reaches the child and what it starts, not this
        // process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (setup.slow) {
            environment.insert(QStringLiteral("LD_PRELOAD"), parser.value(shimOption));
            environment.insert(QStringLiteral("QELVO_SLOW_FOLDER"), slow.path());
            environment.insert(QStringLiteral("QELVO_SLOW_FSYNC_MS"), parser.value(msOption));
        }
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--one"), QString::fromLatin1(setup.mode), QStringLiteral("--seconds"),
                     QString::number(seconds), QStringLiteral("--sim"), parser.value(simOption)});
        // The extra minute covers what the child does besides polling: up to 10 s for the
        // simulator to start, 3 s before counting and up to 5 s for it to end. With 60 s of
        // polling the limit is 120 s.
        child.waitForFinished(seconds * 1000 + 60000);
        // A child that failed printed no figures; value() then yields empty strings, so the row
        // has blank cells.
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        std::printf("| %s | %s ms | %s ms | %s ms | %s ms | %s |\n", setup.name, qPrintable(figures.value(0)),
                    qPrintable(figures.value(1)), qPrintable(figures.value(2)), qPrintable(figures.value(3)),
                    qPrintable(figures.value(4)));
        // Shows each row as its set-up ends, even when stdout is a pipe or a file.
        std::fflush(stdout);
    }
    return 0;
}
