// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/ReplyFrames.h"

#include "protocol/Frames.h"
#include "sim/Replies.h"

namespace peer {
namespace {
// Turns integer fields into data bytes, keeping the low eight bits of each value, and lets the
// simulator's own ReplyFrame frame them.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int v : values)
        data.append(static_cast<char>(v & 0xFF));
    return data;
}
} // namespace

QByteArray HandshakeReply()
{
    // The leading colons pick the simulator's function; without them this one would call itself.
    return ::HandshakeReply();
}

QByteArray MeasureReply(int oxygen, int pressure, int temperature, int flowActual, int flowStd)
{
    QByteArray data;
    // 1013 becomes 03 F5, and -125 becomes FF 83.
    for (int field : {oxygen, pressure, temperature, flowActual, flowStd})
        data += bytes({field >> 8, field});
    return ReplyFrame(CMD_READ_MEASURE, data);
}

QByteArray StatusReply(int b3, int b4, int b5, int b6)
{
    return ReplyFrame(CMD_READ_STATUS, bytes({b3, b4, b5, b6}));
}
} // namespace peer
