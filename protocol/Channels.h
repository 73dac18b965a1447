// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

// Channel index shared by the lamp states, the low-point flags, the lamp
// panel and the calibration plan.
inline constexpr int CH_PREHEAT = 0;
inline constexpr int CH_FLOW = 1;
inline constexpr int CH_OXYGEN = 2;
inline constexpr int CH_TEMPERATURE = 3;
inline constexpr int CH_PRESSURE = 4;
inline constexpr int CH_O2ZERO = 5;
inline constexpr int CHANNEL_COUNT = 6;

inline constexpr std::int32_t LAMP_GREEN = 0;
inline constexpr std::int32_t LAMP_BLINK = 3;

// The channel's name in files and scripts: "preheat", "flow", "oxygen",
// "temperature", "pressure", "zeroing"; nothing for any other index.
constexpr const char *ChannelKey(int channel)
{
    switch (channel) {
    case CH_PREHEAT:
        return "preheat";
    case CH_FLOW:
        return "flow";
    case CH_OXYGEN:
        return "oxygen";
    case CH_TEMPERATURE:
        return "temperature";
    case CH_PRESSURE:
        return "pressure";
    case CH_O2ZERO:
        return "zeroing";
    default:
        return "";
    }
}
