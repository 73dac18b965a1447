// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/SimulatorLog.h"

#include <QList>

// Turns log lines into frames and answers queries by the command byte, the second byte of a frame.
// A line such as "1520 RX 02 88" becomes simMs 1520, received, with two bytes; the frame is stored
// only when every field has parsed, so a bad line leaves nothing behind. Frames stay in the order
// they were added, which is what first and last mean in the queries.
bool SimulatorLog::addLine(const QByteArray &line, qint64 readNs)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() < 3 || (fields[1] != "RX" && fields[1] != "TX"))
        return false;
    bool ok = false;
    Frame frame;
    frame.simMs = fields[0].toLongLong(&ok);
    if (!ok)
        return false;
    frame.readNs = readNs;
    frame.received = fields[1] == "RX";
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const int byte = fields[i].toInt(&ok, 16);
        if (!ok || byte < 0 || byte > 0xFF)
            return false;
        frame.bytes.append(static_cast<char>(byte));
    }
    m_frames.append(frame);
    return true;
}

// The pointer leads into m_frames, so it must not be kept across another addLine.
const SimulatorLog::Frame *SimulatorLog::firstReceived(std::uint8_t command) const
{
    for (const Frame &frame : m_frames) {
        if (frame.received && frame.bytes.size() > 1 && static_cast<std::uint8_t>(frame.bytes[1]) == command)
            return &frame;
    }
    return nullptr;
}

// Selects by the benchmark's clock, both ends included, but returns the simulator's times.
QVector<qint64> SimulatorLog::receivedTimes(const QVector<std::uint8_t> &commands, qint64 fromNs, qint64 toNs) const
{
    QVector<qint64> times;
    for (const Frame &frame : m_frames) {
        if (frame.received && frame.readNs >= fromNs && frame.readNs <= toNs && frame.bytes.size() > 1
            && commands.contains(static_cast<std::uint8_t>(frame.bytes[1])))
            times.append(frame.simMs);
    }
    return times;
}

// Goes through all frames, each later match replacing the earlier one.
const SimulatorLog::Frame *SimulatorLog::lastSent(std::uint8_t command, qint64 toNs) const
{
    const Frame *last = nullptr;
    for (const Frame &frame : m_frames) {
        if (!frame.received && frame.readNs <= toNs && frame.bytes.size() > 1
            && static_cast<std::uint8_t>(frame.bytes[1]) == command)
            last = &frame;
    }
    return last;
}
