// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-floor-start SIMULATOR PROGRAM [ARGUMENT...]: one start of PROGRAM
// against a simulator of its own, on the X server of DISPLAY. Prints
// "<ms to window mapped> <ms to first frame>", both from the program's exec:
// the first top-level window the server maps, and the first frame the
// simulator logs as received. An argument "{link}" stands for the
// simulator's line. The program is stopped with SIGTERM after its first
// frame.
#include "bench/SimulatorLog.h"
#include "bench/WindowWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
constexpr int TIMEOUT_MS = 20000;

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.hasExpired(timeoutMs))
            loop.quit();
    });
    tick.start(1);
    if (!done())
        loop.exec();
    return done();
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        std::fprintf(stderr, "%s did not end on SIGTERM; killed\n", qPrintable(process.program()));
        process.kill();
        process.waitForFinished(2000);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: qelvo-floor-start SIMULATOR PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    WindowWatcher watcher(clock);
    if (!watcher.isConnected()) {
        std::fprintf(stderr, "qelvo-floor-start: no X server\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("line"));

    QProcess simulator;
    SimulatorLog log;
    bool devicePrinted = false;
    QObject::connect(&simulator, &QProcess::readyReadStandardOutput, [&] {
        while (simulator.canReadLine()) {
            if (!log.addLine(simulator.readLine(), clock.nsecsElapsed()))
                devicePrinted = true;
        }
    });
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(arguments.at(1), {QStringLiteral("--log"), QStringLiteral("--link"), link, QStringLiteral("--preheat"),
                                      QStringLiteral("0")});
    if (!waitFor([&] { return devicePrinted; }, TIMEOUT_MS)) {
        std::fprintf(stderr, "qelvo-floor-start: the simulator did not start\n");
        stop(simulator);
        return 1;
    }

    qint64 mappedNs = -1;
    QObject::connect(&watcher, &WindowWatcher::mapped, [&](std::uint32_t, qint64 atNs) {
        if (mappedNs < 0)
            mappedNs = atNs;
    });
    QStringList programArguments = arguments.mid(3);
    for (QString &argument : programArguments)
        argument.replace(QStringLiteral("{link}"), link);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A calibration journal, should one be written, stays in the run's folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(dir.filePath(QStringLiteral("program.err")));
    const qint64 startNs = clock.nsecsElapsed();
    program.start(arguments.at(2), programArguments);
    const auto firstFrame = [&]() -> const SimulatorLog::Frame * {
        for (const SimulatorLog::Frame &frame : log.frames())
            if (frame.received)
                return &frame;
        return nullptr;
    };
    const bool done = waitFor([&] { return mappedNs >= 0 && firstFrame(); }, TIMEOUT_MS);
    const qint64 frameNs = done ? firstFrame()->readNs : -1;
    stop(program);
    stop(simulator);
    if (!done) {
        std::fprintf(stderr, "qelvo-floor-start: no window or no frame from %s within %d ms\n",
                     qPrintable(arguments.at(2)), TIMEOUT_MS);
        return 1;
    }
    std::printf("%.1f %.1f\n", static_cast<double>(mappedNs - startNs) / 1e6, static_cast<double>(frameNs - startNs) / 1e6);
    return 0;
}
