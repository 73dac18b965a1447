// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

#include <optional>

// The readings on their way to the broker. The client library queues
// without bound whatever it is handed, and a broker that stalls leaves
// everything in that queue: so at most `inFlight` readings are handed to
// it that it has not yet reported written, and behind them at most `held`
// wait here, a newer one taking the place of the oldest. A reading is only
// worth its moment; the calibration rows wait in the journal instead.
class ReadingQueue
{
public:
    struct Reading
    {
        QByteArray topic;
        QByteArray payload;
    };

    ReadingQueue(int inFlight, int held);

    void add(Reading reading);
    // The next reading to hand over, while there is room for one.
    std::optional<Reading> take();
    // The client took it as message mid.
    void handed(int mid);
    // The client wrote message mid; false when it was not a reading.
    bool written(int mid);
    // The connection is gone: nothing held, nothing in flight.
    void clear();

    qsizetype heldCount() const { return m_held.size(); }
    qsizetype inFlightCount() const { return m_inFlight.size(); }

private:
    int m_inFlightMost;
    int m_heldMost;
    QList<Reading> m_held;
    QSet<int> m_inFlight;
};
