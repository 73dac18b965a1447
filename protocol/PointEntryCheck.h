// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/CalibrationPlan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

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

// texts holds one text for each of the procedure's values, in the plan's
// order; the zeroing has none and is always accepted.
PointEntryCheck CheckPointEntries(const CalibrationProcedure &procedure, const QStringList &texts);
