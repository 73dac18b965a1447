// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <optional>

// One two-point calibration as the instrument runs it: the first point runs,
// then the channel waits for the second, which runs and ends done or failed;
// a final code is reported for a while, then the channel is idle again.
// Time is given by the caller (milliseconds), so the machine is a pure
// function of the commands and the clock.
class CalibrationChannel
{
public:
    struct Timing
    {
        qint64 runMs = 3000;
        qint64 holdMs = 5000;
    };

    // firstIsHigh: the first point is the high point (flow, oxygen,
    // pressure); temperature starts with its low point.
    CalibrationChannel(bool firstIsHigh, Timing timing, bool failSecond);

    // A first- or second-point command with its raw value v. Out of order
    // (a second point with no first, or any point while one runs) it fails.
    void command(qint64 now, bool firstPoint, int value);

    // Applies the transitions due by now. Returns the reference value of a
    // point that has just finished successfully, which the reading follows.
    std::optional<int> advance(qint64 now);

    // The 4-bit state code of the status reply (after advance).
    int code() const;

private:
    enum class Phase { Idle, FirstRunning, WaitSecond, SecondRunning, Done, Failed };
    void enter(Phase phase, qint64 at);
    bool consistent() const;

    bool m_firstIsHigh;
    Timing m_timing;
    bool m_failSecond;
    Phase m_phase = Phase::Idle;
    qint64 m_since = 0;
    int m_first = 0;
    int m_second = 0;
};
