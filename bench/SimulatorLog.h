// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QVector>

#include <cstdint>

// The frames that `qelvo-sim --log` reports, one a line:
// "<ms since the simulator started> RX|TX <hex bytes>". Each line also
// keeps when the benchmark read it, on its own clock.
class SimulatorLog {
public:
    struct Frame {
        qint64 simMs = 0;
        qint64 readNs = 0;
        bool received = false; // RX: the tool sent it
        QByteArray bytes;
    };

    // False for a line that is no frame (the device path, for instance).
    bool addLine(const QByteArray &line, qint64 readNs);
    const QVector<Frame> &frames() const { return m_frames; }

    // The first frame the tool sent with this command byte, or null.
    const Frame *firstReceived(std::uint8_t command) const;
    // Simulator times of the tool's frames with one of these command bytes,
    // read between fromNs and toNs.
    QVector<qint64> receivedTimes(const QVector<std::uint8_t> &commands, qint64 fromNs, qint64 toNs) const;
    // The last reply with this command byte that was read before toNs.
    const Frame *lastSent(std::uint8_t command, qint64 toNs) const;

private:
    QVector<Frame> m_frames;
};
