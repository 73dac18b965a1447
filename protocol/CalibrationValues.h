// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>

// The integer v that a calibration frame carries: a reference value scaled
// to tenths or hundredths and truncated toward zero, never rounded.
//
// The frame has room for an unsigned 16-bit number only. A result that
// truncates to below 0 or above 65535 (or is not a number at all) would
// reach the instrument as a different value than the one typed, so it
// gives nothing and the caller sends nothing.

// Any scaled result: truncated when it fits the frame, nothing otherwise.
std::optional<std::int32_t> FrameValue(double scaled);

// Pressure in kPa, sent in tenths.
std::optional<std::int32_t> PressureValue(double kPa);
// Temperature in ℃, sent in tenths.
std::optional<std::int32_t> TemperatureValue(double celsius);
// Oxygen concentration in %, sent in hundredths.
std::optional<std::int32_t> OxygenValue(double percent);
// The actual flow, in hundredths of m³/min, from the standard flow Q in
// m³/h (at 101.32 kPa and the standard temperature Ts), the gas pressure P
// in kPa and the gas temperature T in ℃.
std::optional<std::int32_t> FlowValue(double standardFlow, double pressure, double temperature,
                                      double standardTemperature);

// The flow dialog refuses a point whose standard flow or pressure
// truncates to 0, before any conversion.
bool FlowPointRefused(double standardFlow, double pressure);
