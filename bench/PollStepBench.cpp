// SPDX-License-Identifier: GPL-3.0-or-later

// The poll cycle's steps one at a time, for valgrind's callgrind: each step
// runs a number of times with instruction counting switched on around the
// step alone, and its counts are dumped under the step's name. Run as
//   valgrind --tool=callgrind --collect-atstart=no qelvo-bench-steps [N]
// The reply steps are the session's OnTimer(TIMER_REPLY) reading through
// MyCom from a pty whose other end this program writes, with one consumer
// of its decoded replies, as the window is; the pure rows call the scan and
// the decoders on bytes in memory.
#include "protocol/Frames.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/ReplyScan.h"
#include "protocol/StatusDecoding.h"
#include "session/InstrumentSession.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QThread>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The instrument's end of the line.
struct Line {
    int master = -1;
    int slave = -1; // kept open so that the line stays up
    QString path;

    Line()
    {
        char name[256] = {};
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Line()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }

    // Writes the bytes and waits until all of them wait at the tool's end.
    void deliver(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0)
                done += n;
        }
        for (int waited = 0; waited < 1000; ++waited) {
            int queued = 0;
            ::ioctl(slave, FIONREAD, &queued);
            if (queued >= bytes.size())
                return;
            QThread::usleep(100);
        }
        std::fprintf(
            stderr, "qelvo-bench-steps: the pty did not deliver %lld bytes\n", static_cast<long long>(bytes.size()));
    }
};

QByteArray reply(std::uint8_t command, const QByteArray &data)
{
    QByteArray frame;
    frame.append(char(FRAME_ACK)).append(char(command)).append(char(data.size() + 3)).append(data);
    unsigned sum = 0;
    for (char byte : frame)
        sum += static_cast<std::uint8_t>(byte);
    return frame.append(char((256 - sum % 256) % 256));
}

// Bytes of which no read of the scan begins with a reply lead.
QByteArray garbage(int reads, int size)
{
    QByteArray bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < reads * size; ++i) {
        state = state * 1103515245u + 12345u;
        std::uint8_t byte = static_cast<std::uint8_t>(state >> 16);
        if (i % size == 0 && byte == FRAME_ACK)
            byte = 0;
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

// Oxygen 20.90 %, pressure 101.3 kPa, 25.0 ℃, flows 5.00 and 4.62.
const QByteArray MEASURE_REPLY = reply(CMD_READ_MEASURE, QByteArray::fromHex("082a03f500fa01f401ce"));
// Preheating, flow and oxygen first points running.
const QByteArray STATUS_REPLY = reply(CMD_READ_STATUS, QByteArray::fromHex("10333303"));

// Counts `step` alone, `times` times, under `name`; prepare runs uncounted
// before each time.
void measure(const char *name, int times, const std::function<void()> &prepare, const std::function<void()> &step)
{
    // Once uncounted, so that first-use costs (symbol binding, caches of
    // Qt) stay out of the figure.
    prepare();
    step();
    CALLGRIND_ZERO_STATS;
    for (int i = 0; i < times; ++i) {
        prepare();
        CALLGRIND_TOGGLE_COLLECT;
        step();
        CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS_AT(name);
    std::printf("%s %d\n", name, times);
}
} // namespace

int main(int argc, char **argv)
{
    const int times = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    QCoreApplication app(argc, argv);

    Line line;
    if (line.path.isEmpty()) {
        std::fprintf(stderr, "qelvo-bench-steps: no pty\n");
        return 1;
    }
    PortMap::setDevice(QStringLiteral("COM2"), line.path);
    InstrumentSession session;
    // What a front end does with a decoded reply: it takes it.
    volatile int decoded = 0;
    QObject::connect(&session, &InstrumentSession::measurementDecoded, [&](const Measurement &) { decoded = decoded + 1; });
    QObject::connect(&session, &InstrumentSession::statusDecoded, [&](const StatusResult &) { decoded = decoded + 1; });
    session.OpenPort(1);
    if (!session.com().isOpen()) {
        std::fprintf(stderr, "qelvo-bench-steps: the session could not open %s\n", qPrintable(line.path));
        return 1;
    }

    // The reply timer's step as the session runs it, after a request.
    const auto replyStep = [&session](TimerId outstanding, const QByteArray &arrived, Line &to) {
        return std::pair{std::function<void()>([&session, outstanding, arrived, &to] {
                             session.timers().killAll();
                             session.pollTimer() = outstanding;
                             if (!arrived.isEmpty())
                                 to.deliver(arrived);
                         }),
            std::function<void()>([&session] { session.OnTimer(TIMER_REPLY); })};
    };
    const auto run = [times](const char *name, const std::pair<std::function<void()>, std::function<void()>> &s) {
        measure(name, times, s.first, s.second);
    };
    run("reply step: status reply found", replyStep(TIMER_REQ_STATUS, STATUS_REPLY, line));
    run("reply step: measurement reply found", replyStep(TIMER_REQ_MEASURE, MEASURE_REPLY, line));
    run("reply step: status scan, 20 reads of garbage",
        replyStep(TIMER_REQ_STATUS, garbage(REPLY_SCAN_READS, STATUS_REPLY_SIZE), line));
    run("reply step: measurement scan, 20 reads of garbage",
        replyStep(TIMER_REQ_MEASURE, garbage(REPLY_SCAN_READS, MEASURE_REPLY_SIZE), line));
    run("reply step: nothing arrived", replyStep(TIMER_REQ_STATUS, QByteArray(), line));

    // The pure parts, on bytes in memory.
    std::uint8_t scratch[SCRATCH_BUFFER_SIZE] = {};
    QByteArray queue;
    qsizetype next = 0;
    const auto fill = [&](const QByteArray &bytes) {
        return [&, bytes] {
            std::memset(scratch, 0, sizeof scratch);
            queue = bytes;
            next = 0;
        };
    };
    const auto read = [&](std::uint8_t *buffer, int count) {
        const qsizetype n = std::min<qsizetype>(count, queue.size() - next);
        if (n > 0)
            std::memcpy(buffer, queue.constData() + next, static_cast<size_t>(n));
        next += n;
    };
    volatile bool found = false;
    measure("scan alone: reply in the first read", times, fill(STATUS_REPLY), [&] {
        found = ScanForReply(read, scratch, STATUS_REPLY_SHAPE, REPLY_SCAN_READS);
    });
    measure("scan alone: 20 reads of garbage", times, fill(garbage(REPLY_SCAN_READS, STATUS_REPLY_SIZE)), [&] {
        found = ScanForReply(read, scratch, STATUS_REPLY_SHAPE, REPLY_SCAN_READS);
    });
    const auto *measureBytes = reinterpret_cast<const std::uint8_t *>(MEASURE_REPLY.constData());
    const auto *statusBytes = reinterpret_cast<const std::uint8_t *>(STATUS_REPLY.constData());
    measure(
        "DecodeMeasurement", times, [] {}, [&] { const MeasurementTexts texts = DecodeMeasurement(measureBytes); });
    measure(
        "DecodeStatus", times, [] {}, [&] { const StatusResult status = DecodeStatus(statusBytes); });
    measure(
        "DecodeReply 86: decoded and signalled", times, [] {},
        [&] { session.DecodeReply(measureBytes, TIMER_REQ_MEASURE); });
    measure(
        "DecodeReply 88: decoded, lamps and flags kept, signalled", times, [] {},
        [&] { session.DecodeReply(statusBytes, TIMER_REQ_STATUS); });
    session.timers().killAll();
    return 0;
}
