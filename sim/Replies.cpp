// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/Replies.h"

#include "protocol/Frames.h"

#include <algorithm>
#include <cmath>

// Builds the replies byte by byte. MeasureReply() scales readings into 16-bit fields,
// StatusReply() passes its four bytes through, and both, like HandshakeReply(), leave the lead
// byte, length and checksum to ReplyFrame().
std::uint8_t ChecksumOf(QByteArrayView bytes)
{
    return FrameChecksum({reinterpret_cast<const std::uint8_t *>(bytes.data()), static_cast<std::size_t>(bytes.size())});
}

QByteArray ReplyFrame(std::uint8_t command, QByteArrayView data)
{
    QByteArray frame;
    frame.append(static_cast<char>(FRAME_ACK));
    frame.append(static_cast<char>(command));
    // The length counts everything after the lead byte: command, length,
    // data and checksum.
    frame.append(static_cast<char>(data.size() + 3));
    frame.append(data);
    // Must come last, as the checksum covers what has been appended so far.
    frame.append(static_cast<char>(ChecksumOf(frame)));
    return frame;
}

QByteArray HandshakeReply()
{
    return ReplyFrame(CMD_HANDSHAKE, {});
}

namespace {

void AppendField(QByteArray &data, double value, double scale, int minimum, int maximum)
{
    // Held to the range before narrowing, or a value too large would wrap round to a small one. A
    // temperature of -5.3 at scale 10 gives -53, sent as FF CB, high byte first.
    const long raw = std::clamp(std::lround(value * scale), long(minimum), long(maximum));
    const auto field = static_cast<std::uint16_t>(raw); // two's complement for negatives
    data.append(static_cast<char>(field >> 8));
    data.append(static_cast<char>(field & 0xFF));
}

} // namespace

QByteArray MeasureReply(const Readings &readings)
{
    // The order of the fields is fixed by position alone. Five fields make 10 data bytes, so the
    // frame's length byte is 13.
    QByteArray data;
    AppendField(data, readings.oxygen, 100, 0, 65535);
    AppendField(data, readings.pressure, 10, 0, 65535);
    AppendField(data, readings.temperature, 10, -32768, 32767);
    AppendField(data, readings.flowActual, 100, 0, 65535);
    AppendField(data, readings.flowStandard, 100, 0, 65535);
    return ReplyFrame(CMD_READ_MEASURE, data);
}

QByteArray StatusReply(const StatusData &data)
{
    return ReplyFrame(CMD_READ_STATUS,
                      QByteArrayView(reinterpret_cast<const char *>(data.data()), qsizetype(data.size())));
}
