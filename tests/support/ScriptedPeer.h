// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class PtyPair;

// Plays the instrument on the master side of a pty, on a thread of its
// own, since the tool's handshake holds the test's thread while it waits:
// every request frame that arrives is handed to `answer`, and what it
// returns is written back at once, or as late as set for its command.
class ScriptedPeer
{
public:
    using Answer = std::function<QByteArray(std::uint8_t command)>;

    ScriptedPeer(PtyPair &pty, Answer answer);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    void setAnswer(Answer answer);
    // Answers to `command` go out this long after its request.
    void setDelay(std::uint8_t command, int milliseconds);
    int requests(std::uint8_t command) const { return m_counts[command]; }
    // Every request frame received so far with this command byte, whole.
    QList<QByteArray> frames(std::uint8_t command) const;
    // Ends the thread; the pty is left as it is.
    void stop();

private:
    void run();

    PtyPair &m_pty;
    mutable std::mutex m_mutex;
    Answer m_answer;
    std::array<int, 256> m_delays{};
    QList<QByteArray> m_frames;
    std::array<std::atomic<int>, 256> m_counts{};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
