// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Channels.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// What one channel of the status reply asks of the window: its state text,
// its lamp, its low-point flag and its button.
struct CalibrationRow
{
    QString text;
    std::int32_t lamp = LAMP_GREEN;
    std::optional<std::int32_t> lowPointNext; // nothing: leave the flag alone
    std::optional<bool> buttonEnabled;        // nothing: leave the button alone
};

// Everything a status reply sets (bytes 3 to 6 are read).
struct StatusResult
{
    QString flowState;        // 1005
    QString oxygenState;      // 1006
    QString pressureState;    // 1007
    QString temperatureState; // 1008
    // Indexed by channel. The preheat row has a lamp only; the zeroing row
    // has no flag and no button.
    std::array<CalibrationRow, CHANNEL_COUNT> channels{};
    // The code each row comes from: the 4-bit field of each calibration,
    // and the preheating bit (0 or 1) for the preheat channel.
    std::array<int, CHANNEL_COUNT> codes{};
};

// The codes of a status reply by channel, as StatusResult::codes holds them.
std::array<int, CHANNEL_COUNT> ReadStatusCodes(const std::uint8_t *reply);

StatusResult DecodeStatus(const std::uint8_t *reply);

// The row of a calibration channel for the value of its 4-bit field; the
// channel's procedure says which point comes first.
CalibrationRow CalibrationRowOf(int channel, int code);

