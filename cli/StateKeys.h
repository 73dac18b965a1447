// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>

// The stable English key of each state text the window shows, so that
// scripts need not compare Chinese: "正常" is "normal", "等待低点标定"
// "waiting_low", an empty text "none", and a text this list does not know
// "unknown".
QString StateKey(const QString &text);

// A lamp as scripts read it: "steady" or "blinking".
QString LampKey(std::int32_t lamp);
// The lamp of each channel by name: preheat, flow, oxygen, temperature,
// pressure, zeroing.
QString LampName(int channel);
