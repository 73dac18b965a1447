// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Channels.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

enum class CalibrationPoint { High, Low, Zeroing };

// The range an entry box accepts, bounds included.
struct EntryRange
{
    double minimum;
    double maximum;
};

// What the calibration dialog checks of every entry that has a box.
inline constexpr EntryRange ENTRY_RANGE{0, 1000};
inline constexpr EntryRange GAS_TEMPERATURE_RANGE{-100, 1000};

// At most four values make one point: the flow's standard flow, pressure,
// temperature and standard temperature; one value elsewhere.
inline constexpr int MAX_POINT_VALUES = 4;
using PointValues = std::array<double, MAX_POINT_VALUES>;

// One value of a point as the dialog asks for it.
struct PointValue
{
    QString label;                    // caption beside the box; empty for a single value
    QString unit;                     // as the dialog shows it
    QString unitSup;                  // superscript beside the unit
    QString journalUnit;              // as the journal writes it
    std::optional<EntryRange> range;  // nothing: not checked
};

// One calibration procedure: the dialog's texts, which point comes first,
// the frames and how the entered values become the frame's v.
struct CalibrationProcedure
{
    int channel; // CH_FLOW ... CH_O2ZERO
    QString caption;
    QString hint;
    QString firstPrompt;  // the zeroing's only prompt
    QString secondPrompt; // empty for the zeroing
    CalibrationPoint first; // Zeroing: one confirmation, no value
    std::uint8_t highCommand;
    std::uint8_t lowCommand;
    std::span<const PointValue> values; // empty for the zeroing
    // The frame's v for the entered values, or nothing when it cannot be
    // sent as typed.
    std::optional<std::int32_t> (*convert)(const PointValues &values);

    bool isZeroing() const { return first == CalibrationPoint::Zeroing; }
    CalibrationPoint second() const;
    // The point the channel's low-point flag asks for next.
    CalibrationPoint nextPoint(std::int32_t lowPointNext) const;
    // The flag value that asks for the first point, and the second.
    std::int32_t flagForFirst() const { return first == CalibrationPoint::Low ? 1 : 0; }
    std::int32_t flagForSecond() const { return 1 - flagForFirst(); }
    const QString &promptFor(CalibrationPoint point) const
    {
        return !isZeroing() && point == second() ? secondPrompt : firstPrompt;
    }
    std::uint8_t commandFor(CalibrationPoint point) const
    {
        return point == CalibrationPoint::Low ? lowCommand : highCommand;
    }
};

// The five procedures, in the order of their buttons: flow, oxygen,
// zeroing, temperature, pressure.
const std::array<CalibrationProcedure, 5> &CalibrationPlan();
// The procedure of a channel; null for the preheat channel.
const CalibrationProcedure *ProcedureOf(int channel);
// The procedure and point a frame's command starts; null for any other.
const CalibrationProcedure *ProcedureOfCommand(std::uint8_t command, CalibrationPoint *point = nullptr);

// The flag every channel starts with: it asks for the channel's first point.
std::array<std::int32_t, CHANNEL_COUNT> InitialLowPointFlags();

// "high", "low", "zeroing": the stable names scripts and the journal use.
QString PointName(CalibrationPoint point);
