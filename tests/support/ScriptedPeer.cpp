// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/ScriptedPeer.h"

#include "sim/FrameParser.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>

#include <algorithm>
#include <map>

#include <poll.h>
#include <unistd.h>

// Runs a poll loop on its own thread that cuts incoming bytes into frames, records them and writes
// the answers. The mutex guards the answer, delays and frames shared with the test's thread; the
// counters and stop flag are atomic. The thread is the last member, so the rest is initialised
// before run() starts. The pty must outlive the thread.
ScriptedPeer::ScriptedPeer(PtyPair &pty, Answer answer)
    : m_pty(pty)
    , m_answer(std::move(answer))
    , m_thread([this] { run(); })
{
}

ScriptedPeer::~ScriptedPeer()
{
    stop();
}

void ScriptedPeer::setAnswer(Answer answer)
{
    const std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
}

void ScriptedPeer::setDelay(std::uint8_t command, int milliseconds)
{
    const std::lock_guard lock(m_mutex);
    m_delays[command] = milliseconds;
}

QList<QByteArray> ScriptedPeer::frames(std::uint8_t command) const
{
    const std::lock_guard lock(m_mutex);
    QList<QByteArray> result;
    for (const QByteArray &frame : m_frames) {
        if (static_cast<std::uint8_t>(frame[1]) == command)
            result << frame;
    }
    return result;
}

// Can be called again, as the destructor does, since a joined thread is no longer joinable.
// Answers still held back are dropped.
void ScriptedPeer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptedPeer::run()
{
    const int fd = m_pty.masterFd();
    FrameParser frames;
    QElapsedTimer clock;
    clock.start();
    std::multimap<qint64, QByteArray> due; // answers held back, by when they go
    while (!m_stop) {
        while (!due.empty() && due.begin()->first <= clock.elapsed()) {
            m_pty.write(due.begin()->second);
            due.erase(due.begin());
        }
        // Capped at 20 ms so that a stop is noticed soon; an answer due in 7 ms shortens the wait
        // to 7.
        const int wait = due.empty() ? 20 : int(std::clamp<qint64>(due.begin()->first - clock.elapsed(), 0, 20));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            ::usleep(20000); // no tool on the line at the moment
            continue;
        }
        for (const FrameParser::Chunk &chunk : frames.feed(QByteArrayView(buffer, n))) {
            if (!chunk.isFrame)
                continue;
            const auto command = static_cast<std::uint8_t>(chunk.bytes[1]);
            ++m_counts[command];
            QByteArray reply;
            int delay = 0;
            {
                // The answer runs under this lock, so it must not call setAnswer, setDelay or
                // frames, which would deadlock.
                const std::lock_guard lock(m_mutex);
                m_frames << chunk.bytes;
                if (m_answer)
                    reply = m_answer(command);
                delay = m_delays[command];
            }
            // A held answer doesn't block the loop, so a later request without a delay can be
            // answered first.
            if (delay > 0)
                due.emplace(clock.elapsed() + delay, reply);
            else
                m_pty.write(reply);
        }
    }
}
