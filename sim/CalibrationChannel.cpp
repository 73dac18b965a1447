// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/CalibrationChannel.h"

#include "protocol/Frames.h"

// Runs one two-point calibration as a state machine that moves only when the caller passes in a
// time. command() lets advance() catch up with the clock, then starts a point or fails; advance()
// carries out the transitions that have fallen due. code() reads the phase as it stands, so
// advance() must be called with the current time before it. Phase changes go through enter(),
// which sets the phase and its start time together.
CalibrationChannel::CalibrationChannel(bool firstIsHigh, Timing timing, bool failSecond)
    : m_firstIsHigh(firstIsHigh), m_timing(timing), m_failSecond(failSecond)
{
}

void CalibrationChannel::enter(Phase phase, qint64 at)
{
    m_phase = phase;
    m_since = at;
}

bool CalibrationChannel::consistent() const
{
    // The high point must lie above the low point.
    return m_firstIsHigh ? m_first > m_second : m_second > m_first;
}

void CalibrationChannel::command(qint64 now, bool firstPoint, int value)
{
    // A run or hold that ended before this command must not count as still running.
    // Instrument::handle() has already advanced to the same time, so no settled value is lost
    // here.
    advance(now);
    switch (m_phase) {
    case Phase::FirstRunning:
    case Phase::SecondRunning:
        enter(Phase::Failed, now);
        return;
    case Phase::WaitSecond:
        if (firstPoint) {
            // A fresh first point starts over, as after a restart of the tool.
            m_first = value;
            enter(Phase::FirstRunning, now);
        } else {
            m_second = value;
            enter(Phase::SecondRunning, now);
        }
        return;
    case Phase::Idle:
    case Phase::Done:
    case Phase::Failed:
        if (firstPoint) {
            m_first = value;
            enter(Phase::FirstRunning, now);
        } else {
            enter(Phase::Failed, now);
        }
        return;
    }
}

std::optional<int> CalibrationChannel::advance(qint64 now)
{
    std::optional<int> settled;
    for (;;) {
        // Transitions are dated when they fell due, not when noticed, so one late call can make
        // several. With a 3000 ms run and 5000 ms hold, a good second point started at 0 and
        // polled at 9000 is Done from 3000, Idle from 8000, and its value is still returned.
        const qint64 elapsed = now - m_since;
        if (m_phase == Phase::FirstRunning && elapsed >= m_timing.runMs) {
            enter(Phase::WaitSecond, m_since + m_timing.runMs);
            settled = m_first;
        } else if (m_phase == Phase::SecondRunning && elapsed >= m_timing.runMs) {
            const bool ok = consistent() && !m_failSecond;
            enter(ok ? Phase::Done : Phase::Failed, m_since + m_timing.runMs);
            if (ok)
                settled = m_second;
        } else if ((m_phase == Phase::Done || m_phase == Phase::Failed) && elapsed >= m_timing.holdMs) {
            enter(Phase::Idle, m_since + m_timing.holdMs);
        } else {
            return settled;
        }
    }
}

int CalibrationChannel::code() const
{
    switch (m_phase) {
    case Phase::Idle:
        return 0;
    case Phase::FirstRunning:
        return CAL_FIRST_RUNNING;
    case Phase::WaitSecond:
        return CAL_WAIT_SECOND;
    case Phase::SecondRunning:
        return CAL_SECOND_RUNNING;
    case Phase::Done:
        return CAL_DONE;
    case Phase::Failed:
        return CAL_FAILED;
    }
    return 0;
}
