// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/ZeroingChannel.h"

#include "protocol/Frames.h"

// Steps a zeroing run through its phases from the times its caller passes in, with no timer of its
// own. m_since marks when the current phase began, and code() reads the phase as advance() or
// command() last left it.
ZeroingChannel::ZeroingChannel(qint64 runMs, qint64 holdMs, bool fail) : m_runMs(runMs), m_holdMs(holdMs), m_fail(fail)
{
}

void ZeroingChannel::command(qint64 now)
{
    advance(now);
    m_phase = m_phase == Phase::Running ? Phase::Failed : Phase::Running;
    m_since = now;
}

void ZeroingChannel::advance(qint64 now)
{
    for (;;) {
        const qint64 elapsed = now - m_since;
        if (m_phase == Phase::Running && elapsed >= m_runMs) {
            m_phase = m_fail ? Phase::Failed : Phase::Succeeded;
            // Counting on from the due time, not from now, lets one late call pass several phases:
            // with runMs 3000 and holdMs 5000, a run begun at 0 is idle at advance(9000).
            m_since += m_runMs;
        } else if ((m_phase == Phase::Succeeded || m_phase == Phase::Failed) && elapsed >= m_holdMs) {
            m_phase = Phase::Idle;
            m_since += m_holdMs;
        } else {
            return;
        }
    }
}

int ZeroingChannel::code() const
{
    switch (m_phase) {
    case Phase::Idle:
        return 0;
    case Phase::Running:
        return ZERO_RUNNING;
    case Phase::Succeeded:
        return ZERO_SUCCESS;
    case Phase::Failed:
        return ZERO_FAILURE;
    }
    return 0;
}
