// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

// The zirconia zeroing: one command, a run, then success or failure for a
// while, then idle. Time is given by the caller, as for CalibrationChannel.
class ZeroingChannel
{
public:
    ZeroingChannel(qint64 runMs, qint64 holdMs, bool fail);

    // A zeroing command; while one runs it fails.
    void command(qint64 now);
    // Applies the transitions due by now.
    void advance(qint64 now);
    // The 4-bit zeroing code of the status reply (after advance).
    int code() const;

private:
    enum class Phase { Idle, Running, Succeeded, Failed };

    qint64 m_runMs;
    qint64 m_holdMs;
    bool m_fail;
    Phase m_phase = Phase::Idle;
    qint64 m_since = 0;
};
