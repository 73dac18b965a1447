// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/ToolRun.h"

#include "bench/Technician.h"
#include "bench/WindowWatcher.h"
#include "protocol/Frames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
constexpr int START_TIMEOUT_MS = 10000;
// After the calibrations have been started the window settles before the
// polling window opens.
constexpr int SETTLE_MS = 2000;

// What the tool has spent on the processor so far, in ms: the run time of
// each of its threads as the scheduler counts it, in nanoseconds
// (/proc/<pid>/task/<tid>/schedstat). The tool's threads (the window's, the
// X connection's, D-Bus's) live as long as it does.
double cpuMs(qint64 pid)
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            ns += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// A line "VmHWM:  12345 kB" of /proc/<pid>/status, in MiB.
double statusMiB(qint64 pid, const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Runs the event loop until done() holds or the time is up.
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

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// SIGTERM, on which the tool ends as on its close box and the simulator
// removes its link, both with exit status 0. A kill would leave the port's
// lock file behind on this machine, so it is the last resort and is said.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        std::fprintf(stderr, "%s did not end on SIGTERM; killed, its lock file may be left behind\n",
                     qPrintable(process.program()));
        process.kill();
        process.waitForFinished(3000);
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s ended with status %d on SIGTERM\n", qPrintable(process.program()), process.exitCode());
    }
}

QVector<qint64> gaps(const QVector<qint64> &times)
{
    QVector<qint64> result;
    for (qsizetype i = 1; i < times.size(); ++i)
        result.append(times[i] - times[i - 1]);
    return result;
}

bool running(int code)
{
    return code == CAL_FIRST_RUNNING || code == CAL_SECOND_RUNNING;
}

// Lamps that blink by one status reply: preheat, the four two-point
// calibrations and the zeroing.
int blinkingLamps(const QByteArray &reply)
{
    if (reply.size() < 7)
        return 0;
    const auto byte = [&reply](int i) { return static_cast<std::uint8_t>(reply[i]); };
    return ((byte(3) & 0x10) ? 1 : 0) + running(byte(4) & 0x0F) + running(byte(4) >> 4) + running(byte(5) & 0x0F)
        + ((byte(5) >> 4) == ZERO_RUNNING ? 1 : 0) + running(byte(6) & 0x0F);
}
} // namespace

ToolRun::ToolRun(const Options &options)
    : m_options(options)
{
}

ToolRun::Result ToolRun::run()
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("instrument"));
    WindowWatcher watcher(clock);
    if (!watcher.isConnected()) {
        result.error = QStringLiteral("no X server (run under xvfb-run)");
        return result;
    }

    QProcess simulator;
    QStringList simulatorArguments{QStringLiteral("--log"), QStringLiteral("--link"), link};
    // Steady: no preheating, so that no lamp blinks at all.
    if (m_options.blinking)
        simulatorArguments << QStringLiteral("--preheat") << QStringLiteral("86400") << QStringLiteral("--cal-seconds")
                           << QStringLiteral("3600");
    else
        simulatorArguments << QStringLiteral("--preheat") << QStringLiteral("0");
    simulatorArguments << m_options.simulatorFaults;
    SimulatorLog log;
    bool devicePrinted = false;
    QObject::connect(&simulator, &QProcess::readyReadStandardOutput, [&] {
        while (simulator.canReadLine()) {
            const QByteArray line = simulator.readLine();
            if (!log.addLine(line, clock.nsecsElapsed()) && !devicePrinted)
                devicePrinted = true;
        }
    });
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(m_options.simulator, simulatorArguments);
    if (!waitFor([&] { return devicePrinted; }, START_TIMEOUT_MS)) {
        result.error = QStringLiteral("the simulator did not start: %1").arg(simulator.errorString());
        stop(simulator);
        return result;
    }

    std::uint32_t mainWindow = 0;
    qint64 shownNs = -1;
    QObject::connect(&watcher, &WindowWatcher::mapped, [&](std::uint32_t window, qint64 atNs) {
        if (!mainWindow) {
            mainWindow = window;
            shownNs = atNs;
        }
    });

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The calibrations it starts go into the run's own journal.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    tool.setProcessEnvironment(environment);
    tool.setStandardOutputFile(dir.filePath(QStringLiteral("tool.out")));
    tool.setStandardErrorFile(dir.filePath(QStringLiteral("tool.err")));
    const qint64 startNs = clock.nsecsElapsed();
    QStringList toolArguments{QStringLiteral("--port"), QStringLiteral("COM2=") + link};
    if (m_options.outputs)
        toolArguments << QStringLiteral("--trend") << QStringLiteral("--record")
                      << dir.filePath(QStringLiteral("record.csv")) << QStringLiteral("--trace")
                      << dir.filePath(QStringLiteral("trace.log"));
    tool.start(m_options.tool, toolArguments + m_options.toolArguments);
    const auto fail = [&](const QString &error) {
        result.error = error;
        stop(tool);
        stop(simulator);
        return result;
    };
    if (!waitFor([&] { return mainWindow && log.firstReceived(CMD_HANDSHAKE); }, START_TIMEOUT_MS))
        return fail(QStringLiteral("no window or no handshake within %1 ms").arg(START_TIMEOUT_MS));
    result.windowShownMs = ms(shownNs - startNs);
    result.firstHandshakeMs = ms(log.firstReceived(CMD_HANDSHAKE)->readNs - startNs);

    Technician technician(watcher, mainWindow);
    if (m_options.blinking) {
        // The handshake holds the window for 300 ms; give it time to start
        // polling before the first click.
        pause(1000);
        QString error;
        if (!technician.startAllCalibrations(error))
            return fail(error);
    }
    // A pointer resting on a button keeps the button's hover timer going.
    if (m_options.pointerOnButton)
        technician.pointAtButton(1013);
    else
        technician.pointAway();
    pause(SETTLE_MS);

    const qint64 pid = tool.processId();
    const qint64 fromNs = clock.nsecsElapsed();
    const double cpuBefore = cpuMs(pid);
    for (int at : m_options.rssSampleSeconds) {
        const qint64 dueNs = fromNs + qint64(at) * 1000000000;
        pause(static_cast<int>(qMax<qint64>(0, (dueNs - clock.nsecsElapsed()) / 1000000)));
        result.rssSamplesMiB.append(statusMiB(pid, "VmRSS"));
    }
    const qint64 toDueNs = fromNs + qint64(m_options.pollSeconds) * 1000000000;
    pause(static_cast<int>(qMax<qint64>(0, (toDueNs - clock.nsecsElapsed()) / 1000000)));
    const qint64 toNs = clock.nsecsElapsed();
    result.cpuMs = cpuMs(pid) - cpuBefore;
    result.peakRssMiB = statusMiB(pid, "VmHWM");
    result.windowSeconds = static_cast<double>(toNs - fromNs) / 1e9;
    if (tool.state() != QProcess::Running)
        return fail(QStringLiteral("the tool ended during the run"));

    result.statusPeriodsMs = gaps(log.receivedTimes({CMD_READ_STATUS}, fromNs, toNs));
    result.requestGapsMs = gaps(log.receivedTimes({CMD_READ_STATUS, CMD_READ_MEASURE}, fromNs, toNs));
    if (const SimulatorLog::Frame *status = log.lastSent(CMD_READ_STATUS, toNs))
        result.lampsBlinking = blinkingLamps(status->bytes);
    stop(tool);
    stop(simulator);
    result.ok = !result.statusPeriodsMs.isEmpty();
    if (!result.ok)
        result.error = QStringLiteral("no status requests in the polling window");
    return result;
}
