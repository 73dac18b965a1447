// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/RecordRequest.h"

#include <QString>

class CalibrationJournals;
class QWidget;

// Ctrl+P in the window: the print preview of today's calibration record of
// the window's port, from its journal, the very record `qelvo-cli report`
// makes of it. Without the record's module, or with a journal that cannot
// be read, one line on the console says why and the window goes on.
namespace RecordPreview {
// What the window asks for: today, the journal of its device (the
// simulated one for the simulator's), its port.
RecordRequest requestFor(const CalibrationJournals &journals, const QString &port, bool simulated);
void show(QWidget &window, CalibrationJournals &journals, const QString &port, bool simulated);
} // namespace RecordPreview
