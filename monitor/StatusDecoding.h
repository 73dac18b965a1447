// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Channel index shared by the lamp states and the low-point flags.
inline constexpr int CH_PREHEAT = 0;
inline constexpr int CH_FLOW = 1;
inline constexpr int CH_OXYGEN = 2;
inline constexpr int CH_TEMPERATURE = 3;
inline constexpr int CH_PRESSURE = 4;
inline constexpr int CH_O2ZERO = 5;
inline constexpr int CHANNEL_COUNT = 6;

inline constexpr std::int32_t LAMP_GREEN = 0;
inline constexpr std::int32_t LAMP_BLINK = 3;

// What one calibration field of the status reply asks of the window.
struct CalibrationRow
{
    QString text;
    std::int32_t lamp = 0;
    std::optional<std::int32_t> lowPointNext; // nothing: leave the flag alone
    bool buttonEnabled = true;
};

struct ZeroingRow
{
    QString text;
    std::int32_t lamp = 0;
};

// The 4-bit calibration codes of a status reply, as numbers.
struct StatusCodes
{
    int oxygen = 0;
    int flow = 0;
    int pressure = 0;
    int zeroing = 0;
    int temperature = 0;
};

StatusCodes ReadStatusCodes(const std::uint8_t *reply);

// Everything a status reply sets (bytes 3 to 6 are read), in the order the
// window applies it.
struct StatusResult
{
    QString flowState;        // 1005
    QString oxygenState;      // 1006
    QString pressureState;    // 1007
    QString temperatureState; // 1008
    std::int32_t preheatLamp = 0;
    CalibrationRow oxygen;      // 1015, CH_OXYGEN, button 1010
    CalibrationRow flow;        // 1014, CH_FLOW, button 1009
    CalibrationRow pressure;    // 1018, CH_PRESSURE, button 1013
    ZeroingRow zeroing;         // 1016, CH_O2ZERO
    CalibrationRow temperature; // 1017, CH_TEMPERATURE, button 1012
    StatusCodes codes;          // the codes the rows above come from
};

StatusResult DecodeStatus(const std::uint8_t *reply);

// The three tables, by the value of a 4-bit field.
CalibrationRow TwoPointRow(int code);    // flow, oxygen, pressure: high point first
CalibrationRow TemperatureRow(int code); // low point first
ZeroingRow ZeroRow(int code);
