// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-bench-cli BUILD [RUNS]: `qelvo-cli read` against qelvo-sim, its
// wall time from the start of the process to its end (the printed result)
// and its peak resident memory, next to the floor: the same three request
// and reply round trips (handshake, status, measurement) made straight on
// the simulator's device.

#include "protocol/Frames.h"
#include "protocol/ReplyScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Times the direct exchange and the command line program in turn on one running simulator, so that
// both meet the same conditions. Each pass of main's loop opens and closes the device for the
// floor, then forks the program on the same path, and adds one figure to each of three vectors.
// One failed pass ends the bench without a table. The medians and slowest values are worked out
// only after the simulator has been stopped.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Succeeds once replySize bytes have come, whatever they hold. A reply may arrive in pieces: 8
// bytes read as 5 and then 3 take two turns of the loop.
bool exchange(int fd, const Request &request, int replySize)
{
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return false;
    int got = 0;
    char buffer[64];
    while (got < replySize) {
        pollfd p{fd, POLLIN, 0};
        // The 2 s limit holds for each wait, not for the whole reply; a timeout (0) and an error
        // (-1) both end the exchange.
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        got += static_cast<int>(n);
    }
    return true;
}

// The three round trips alone, in ms; negative when one failed.
double floorRun(const QByteArray &device)
{
    // O_NOCTTY keeps the device from becoming the bench's controlling terminal.
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Without raw mode the terminal layer could hold input back until a newline or alter bytes.
    // The flush drops leftovers of an earlier run, which would otherwise be counted as part of the
    // first reply.
    termios line{};
    ::tcgetattr(fd, &line);
    ::cfmakeraw(&line);
    ::tcsetattr(fd, TCSANOW, &line);
    ::tcflush(fd, TCIOFLUSH);
    // Started after the line is set up, so that opening and configuring it stay out of the floor.
    QElapsedTimer clock;
    clock.start();
    const bool ok = exchange(fd, REQ_HANDSHAKE, HANDSHAKE_REPLY_SIZE) && exchange(fd, REQ_READ_STATUS, STATUS_REPLY_SIZE)
        && exchange(fd, REQ_READ_MEASURE, MEASURE_REPLY_SIZE);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    ::close(fd);
    return ok ? ms : -1;
}

struct CliRun
{
    // Stays negative unless the run succeeds; main takes that as failure.
    double ms = -1;
    long peakKiB = 0;
};

CliRun cliRun(const QByteArray &program, const QByteArray &device)
{
    CliRun run;
    QElapsedTimer clock;
    // Started before the fork, so the wall time includes creating the process and loading the
    // program.
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only stdout is silenced; error messages still show. _exit is reached only if execl
        // fails: 127 makes the parent count a failure, and the parent's exit handlers and buffered
        // output are not run twice.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(program.constData(), "qelvo-cli", "read", "--device", device.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // The pid check must come first: wait4 with -1 would wait for any child, the simulator
    // included. wait4 also reports the usage of this one child, where RUSAGE_CHILDREN would give
    // the largest of all those waited for.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Linux gives ru_maxrss in KiB; main divides by 1024 for MiB.
    run.peakKiB = usage.ru_maxrss;
    return run;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: qelvo-bench-cli BUILD [RUNS]\n");
        return 2;
    }
    const QString build = arguments[1];
    const int runs = arguments.size() > 2 ? arguments[2].toInt() : 20;

    QProcess sim;
    sim.setProgram(build + QStringLiteral("/qelvo-sim"));
    sim.setArguments({QStringLiteral("--preheat"), QStringLiteral("0"), QStringLiteral("--steady")});
    sim.start();
    // Being started is not enough: the device path is read from the simulator's first line of
    // output.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "qelvo-bench-cli: the simulator did not start\n");
        return 1;
    }
    const QByteArray device = sim.readLine().trimmed();
    const QByteArray program = (build + QStringLiteral("/qelvo-cli")).toLocal8Bit();

    std::vector<double> floors;
    std::vector<double> walls;
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i) {
        const double floor = floorRun(device);
        const CliRun run = cliRun(program, device);
        if (floor < 0 || run.ms < 0) {
            std::fprintf(stderr, "qelvo-bench-cli: run %d failed\n", i + 1);
            return 1;
        }
        floors.push_back(floor);
        walls.push_back(run.ms);
        peaks.push_back(static_cast<double>(run.peakKiB) / 1024);
    }
    sim.terminate();
    sim.waitForFinished(3000);

    const double floorMedian = median(floors);
    const double wallMedian = median(walls);
    std::printf("| `qelvo-cli read`, %d runs | median | slowest | target | met |\n", runs);
    std::printf("| --- | ---: | ---: | ---: | :-: |\n");
    std::printf("| floor: three round trips straight on the device | %.1f ms | %.1f ms | | |\n", floorMedian,
                *std::max_element(floors.begin(), floors.end()));
    // The target is judged on the slowest run, so a single one at 500 ms or more turns the answer
    // to no.
    std::printf("| wall time, process start to exit | %.1f ms | %.1f ms | < 500 ms | %s |\n", wallMedian,
                *std::max_element(walls.begin(), walls.end()),
                *std::max_element(walls.begin(), walls.end()) < 500 ? "yes" : "**no**");
    // Judged on the two medians: over a floor of 40 ms, 58 ms is 1.45× and met, 62 ms is 1.55× and
    // not.
    std::printf("| wall time over the floor | %.2f× | | ≤ 1.5× | %s |\n", wallMedian / floorMedian,
                wallMedian <= 1.5 * floorMedian ? "yes" : "**no**");
    std::printf("| peak resident memory (ru_maxrss) | %.1f MiB | %.1f MiB | | |\n", median(peaks),
                *std::max_element(peaks.begin(), peaks.end()));
    return 0;
}
