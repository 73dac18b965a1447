// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/CalibrationPlan.h"

#include <QString>

// What the calibration dialog tells the technician about an entry it
// refuses, for the dialog and for the command line alike.

// "Enter a number.": the text is no number.
QString NotANumberMessage();
// "Enter a number between 0 and 1000.", the bounds as printf's "%.15g"
// writes them.
QString OutOfRangeMessage(const EntryRange &range);
// The hint that replaces the dialog's when the values are numbers in range
// but cannot make a frame (the flow's refusal, a v the frame cannot carry).
QString RejectedPointMessage();
