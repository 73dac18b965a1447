// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Frames.h"

#include <cstdint>

// A poll step reads into a fresh, zeroed scratch buffer of this size, and a
// scan reads at most this many times.
inline constexpr int SCRATCH_BUFFER_SIZE = 30;
inline constexpr int REPLY_SCAN_READS = 20;

// One scan for a reply: up to `reads` reads of `size` bytes each, back to
// back, into the start of buffer. True at the first read whose first three
// bytes are the reply header; bytes that come before it are dropped. A short
// read leaves the rest of the buffer as it was.
template<typename Read>
bool ScanForReply(Read &&read, std::uint8_t *buffer, int size, std::uint8_t command, std::uint8_t length, int reads)
{
    for (int i = 0; i < reads; ++i) {
        read(buffer, size);
        if (IsReplyHeader(buffer, command, length))
            return true;
    }
    return false;
}
