// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/ReadingQueue.h"

// Holds readings in arrival order and tracks by message id those handed to the client.
ReadingQueue::ReadingQueue(int inFlight, int held) : m_inFlightMost(inFlight), m_heldMost(held) {}

void ReadingQueue::add(Reading reading)
{
    if (m_held.size() >= m_heldMost)
        m_held.removeFirst();
    m_held.append(std::move(reading));
}

std::optional<ReadingQueue::Reading> ReadingQueue::take()
{
    // Taking a reading does not count it as in flight; handed() does, so call that before the next
    // take().
    if (m_held.isEmpty() || m_inFlight.size() >= m_inFlightMost)
        return std::nullopt;
    return m_held.takeFirst();
}

void ReadingQueue::handed(int mid)
{
    m_inFlight.insert(mid);
}

bool ReadingQueue::written(int mid)
{
    return m_inFlight.remove(mid);
}

void ReadingQueue::clear()
{
    m_held.clear();
    m_inFlight.clear();
}
