// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "device/Frames.h"

#include <cstdint>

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
