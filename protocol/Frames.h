// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <span>

// The wire protocol with the analyzer: every frame is lead, command, length
// (bytes after the lead, checksum included), data, checksum. The checksum
// makes all bytes of a frame sum to 0 modulo 256.

inline constexpr std::uint8_t FRAME_STX = 0x02; // tool to instrument
inline constexpr std::uint8_t FRAME_ACK = 0x06; // instrument to tool

inline constexpr std::uint8_t CMD_HANDSHAKE = 0x80;
inline constexpr std::uint8_t CMD_READ_MEASURE = 0x86;
inline constexpr std::uint8_t CMD_READ_STATUS = 0x88;
inline constexpr std::uint8_t CMD_O2_ZERO = 0xA1;
inline constexpr std::uint8_t CMD_O2_CAL_HIGH = 0xA2;
inline constexpr std::uint8_t CMD_O2_CAL_LOW = 0xA3;
inline constexpr std::uint8_t CMD_PRES_CAL_HIGH = 0xA4;
inline constexpr std::uint8_t CMD_PRES_CAL_LOW = 0xA5;
inline constexpr std::uint8_t CMD_FLOW_CAL_HIGH = 0xA6;
inline constexpr std::uint8_t CMD_FLOW_CAL_LOW = 0xA7;
inline constexpr std::uint8_t CMD_TEMP_CAL_LOW = 0xA8;
inline constexpr std::uint8_t CMD_TEMP_CAL_HIGH = 0xA9;

// Length bytes and total sizes of the three replies.
inline constexpr std::uint8_t HANDSHAKE_REPLY_LENGTH = 0x03;
inline constexpr std::uint8_t MEASURE_REPLY_LENGTH = 0x0D;
inline constexpr std::uint8_t STATUS_REPLY_LENGTH = 0x07;
inline constexpr int HANDSHAKE_REPLY_SIZE = 4;
inline constexpr int MEASURE_REPLY_SIZE = 14;
inline constexpr int STATUS_REPLY_SIZE = 8;

// Calibration state codes of one 4-bit field of the status reply.
inline constexpr int CAL_WAIT_SECOND = 1;
inline constexpr int CAL_FIRST_RUNNING = 3;
inline constexpr int CAL_DONE = 4;
inline constexpr int CAL_FAILED = 8;
inline constexpr int CAL_SECOND_RUNNING = 12;

// Oxygen zeroing codes (high nibble of status byte 5).
inline constexpr int ZERO_SUCCESS = 1;
inline constexpr int ZERO_FAILURE = 2;
inline constexpr int ZERO_RUNNING = 3;

// Two's complement of the sum of a frame's bytes, whatever its length.
constexpr std::uint8_t FrameChecksum(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint8_t>((256u - sum % 256u) % 256u);
}

// The same over the eight positions the tool's frames use; unused ones are 0.
constexpr std::uint8_t FrameChecksum(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                     std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7)
{
    const std::uint8_t bytes[] = {b0, b1, b2, b3, b4, b5, b6, b7};
    return FrameChecksum(std::span<const std::uint8_t>(bytes));
}

using Request = std::array<std::uint8_t, 4>;
using CalibrationFrame = std::array<std::uint8_t, 6>;

// A four-byte request that carries no data: 02, code, 03, checksum.
constexpr Request RequestFrame(std::uint8_t code)
{
    return {FRAME_STX, code, 0x03, FrameChecksum(FRAME_STX, code, 0x03, 0, 0, 0, 0, 0)};
}

inline constexpr Request REQ_HANDSHAKE = RequestFrame(CMD_HANDSHAKE);       // 02 80 03 7B
inline constexpr Request REQ_READ_MEASURE = RequestFrame(CMD_READ_MEASURE); // 02 86 03 75
inline constexpr Request REQ_READ_STATUS = RequestFrame(CMD_READ_STATUS);   // 02 88 03 73
inline constexpr Request REQ_O2_ZERO = RequestFrame(CMD_O2_ZERO);           // 02 A1 03 5A

// 02, code, 05, hi, lo, checksum. hi = v / 256 and lo = v % 256 as C++
// integer division gives them (truncated, remainder with the sign of v),
// each sent as its low 8 bits: for 0..65535 that is v big-endian, above it
// only the low 16 bits arrive.
constexpr CalibrationFrame CalibrationFrameFor(std::uint8_t code, std::int32_t v)
{
    const auto hi = static_cast<std::uint8_t>((v / 256) & 0xFF);
    const auto lo = static_cast<std::uint8_t>((v % 256) & 0xFF);
    return {FRAME_STX, code, 0x05, hi, lo, FrameChecksum(FRAME_STX, code, 0x05, hi, lo, 0, 0, 0)};
}

// The one test by which a read is taken as a reply: its first three bytes
// are the reply lead, the expected command and the expected length. The
// checksum is not looked at.
constexpr bool IsReplyHeader(const std::uint8_t *buffer, std::uint8_t command, std::uint8_t length)
{
    return buffer[0] == FRAME_ACK && buffer[1] == command && buffer[2] == length;
}
