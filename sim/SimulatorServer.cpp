// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/SimulatorServer.h"

#include "protocol/Frames.h"
#include "protocol/LogLine.h"
#include "sim/PseudoTerminal.h"

#include <QSocketNotifier>
#include <QTimer>

namespace {
// What --stray sends: never 06, so it cannot pass for the start of a reply.
constexpr char STRAY_BYTE = 0x55;
constexpr int STRAY_EVERY = 5;
constexpr int NOISE_TICK_MS = 1;
} // namespace

SimulatorServer::SimulatorServer(const SimulatorOptions &options, PseudoTerminal &line, std::FILE *log,
                                 QObject *parent)
    : QObject(parent),
      m_options(options),
      m_line(line),
      m_log(log),
      m_notifier(new QSocketNotifier(line.masterDescriptor(), QSocketNotifier::Read, this)),
      m_instrument(options)
{
    // Every time handed to the instrument or the log is in milliseconds from this start.
    m_clock.start();
    connect(m_notifier, &QSocketNotifier::activated, this, &SimulatorServer::readLine);
    if (line.closeWatchDescriptor() >= 0) {
        auto *closes = new QSocketNotifier(line.closeWatchDescriptor(), QSocketNotifier::Read, this);
        connect(closes, &QSocketNotifier::activated, this, [this] { m_line.deviceClosed(); });
    }
    if (options.noiseBytesPerSecond > 0) {
        auto *noise = new QTimer(this);
        noise->setTimerType(Qt::PreciseTimer);
        connect(noise, &QTimer::timeout, this, [this, noise] {
            if (m_options.noiseMs > 0 && m_clock.elapsed() >= m_options.noiseFromMs + m_options.noiseMs)
                noise->stop();
            else
                writeNoise();
        });
        QTimer::singleShot(options.noiseFromMs, this, [noise] { noise->start(NOISE_TICK_MS); });
    }
}

// Each byte in a write of its own, as a UART's driver hands them over;
// what the line cannot take is lost, as on a real line.
void SimulatorServer::writeNoise()
{
    // The count comes from the clock, not from the ticks, so a late tick catches up. At 2500 bytes
    // per second, 3 ms into the noise, 7 bytes are due; with 5 already sent, this tick writes 2.
    const qint64 due = (m_clock.elapsed() - m_options.noiseFromMs) * m_options.noiseBytesPerSecond / 1000;
    for (; m_noiseSent < due; ++m_noiseSent)
        m_line.write(QByteArrayView(&STRAY_BYTE, 1));
}

void SimulatorServer::readLine()
{
    bool lineFailed = false;
    const QByteArray bytes = m_line.readAvailable(lineFailed);
    // Chunks that are not frames are dropped: they get neither a log line nor a reply.
    for (const FrameParser::Chunk &chunk : m_parser.feed(bytes)) {
        if (chunk.isFrame)
            received(chunk.bytes);
    }
    // Frames read before the failure are served first. The notifier goes off because a broken
    // descriptor can stay readable and would emit failed() over and over.
    if (lineFailed) {
        m_notifier->setEnabled(false);
        Q_EMIT failed();
    }
}

void SimulatorServer::received(QByteArrayView frame)
{
    writeLog(true, frame);
    // Commands are carried out whatever the faults: a silent instrument
    // still calibrates.
    const QByteArray reply = m_instrument.handle(m_clock.elapsed(), frame);
    if (reply.isEmpty() || m_options.silent)
        return;
    if (m_options.noHandshake && static_cast<std::uint8_t>(frame[1]) == CMD_HANDSHAKE)
        return;
    // The late delay replaces the latency instead of adding to it: with latencyMs 20 a late reply
    // leaves after 400 ms, not 420.
    const int delay = m_options.late ? LATE_REPLY_MS : m_options.latencyMs;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, reply] { send(reply); });
}

void SimulatorServer::send(QByteArray reply)
{
    // received() lets no empty reply through, so back() has a byte to change. The sum wraps: FF
    // becomes 00.
    if (m_options.badChecksum)
        reply.back() = static_cast<char>(static_cast<std::uint8_t>(reply.back()) + 1);
    // Suppressed replies do not count, so the junk precedes the 5th, 10th and 15th reply that
    // really leaves.
    ++m_repliesSent;
    if (m_options.strayBytes > 0 && m_repliesSent % STRAY_EVERY == 0)
        reply.prepend(QByteArray(m_options.strayBytes, STRAY_BYTE));
    m_line.write(reply);
    writeLog(false, reply);
}

void SimulatorServer::writeLog(bool received, QByteArrayView bytes)
{
    if (!m_options.log || !m_log)
        return;
    const QByteArray line = LogLine{m_clock.elapsed(), received, bytes.toByteArray()}.format();
    std::fwrite(line.constData(), 1, size_t(line.size()), m_log);
    // Flushed line by line so that a program reading the log through a pipe sees it at once.
    std::fflush(m_log);
}
