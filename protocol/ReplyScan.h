// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Frames.h"

#include <cstddef>
#include <cstdint>

// A poll step reads into a fresh, zeroed scratch buffer of this size, and a
// scan reads at most this many times.
inline constexpr int SCRATCH_BUFFER_SIZE = 30;
inline constexpr int REPLY_SCAN_READS = 20;

// What a scan looks for: the bytes each of its reads takes, and the
// reply header's command and length.
struct ReplyShape
{
    int size;
    std::uint8_t command;
    std::uint8_t length;
};

inline constexpr ReplyShape MEASURE_REPLY_SHAPE{MEASURE_REPLY_SIZE, CMD_READ_MEASURE, MEASURE_REPLY_LENGTH};
inline constexpr ReplyShape STATUS_REPLY_SHAPE{STATUS_REPLY_SIZE, CMD_READ_STATUS, STATUS_REPLY_LENGTH};

// One scan for a reply: up to `reads` reads of shape.size bytes each, back
// to back, into the start of buffer. True at the first read whose first
// three bytes are the reply header; bytes that come before it are dropped.
// A short read leaves the rest of the buffer as it was.
template<typename Read>
bool ScanForReply(Read &&read, std::uint8_t *buffer, const ReplyShape &shape, int reads)
{
    for (int i = 0; i < reads; ++i) {
        read(buffer, shape.size);
        if (IsReplyHeader(buffer, shape.command, shape.length))
            return true;
    }
    return false;
}

// Whether that scan, over `count` bytes that have arrived, finds the
// header in a read it can make whole; false while the read that would
// find it is still short.
constexpr bool ScanFindsWholeReply(const std::uint8_t *bytes, std::size_t count, const ReplyShape &shape, int reads)
{
    const auto size = static_cast<std::size_t>(shape.size);
    for (std::size_t read = 0; read < static_cast<std::size_t>(reads) && (read + 1) * size <= count; ++read) {
        if (IsReplyHeader(bytes + read * size, shape.command, shape.length))
            return true;
    }
    return false;
}
