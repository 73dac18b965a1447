// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/CalibrationPlan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

// The entries of one calibration point checked as the dialog checks them
// when OK is pressed, for a front end without the dialog: each text read
// as "%lf" reads it, each range checked, in the dialog's order, so that the
// first refusal is the one the dialog would show; then the flow's refusal
// and the conversion to the frame's v.
struct PointEntryCheck
{
    PointValues values{};
    std::optional<std::int32_t> v{}; // set when the point can be sent
    int refusedEntry = -1;           // the entry refused, or -1 (also after the conversion refused)
    QString message;                 // the dialog's text, empty when accepted

    bool accepted() const { return message.isEmpty(); }
};

// One step of taking a point's entries: read entry `entry` as a number, or
// check it against its value's range in the plan.
struct EntryStep
{
    enum Kind { Read, Range };
    int entry;
    Kind kind;
};

// The order in which the entries of a point with that many values are read
// and checked: the first step that fails is the refusal shown. The dialog
// exchanges its boxes by it, and the command line checks its values by it.
std::span<const EntryStep> EntryOrder(std::size_t valueCount);

// texts holds one text for each of the procedure's values, in the plan's
// order; the zeroing has none and is always accepted.
PointEntryCheck CheckPointEntries(const CalibrationProcedure &procedure, const QStringList &texts);
