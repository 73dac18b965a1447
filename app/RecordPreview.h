// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/RecordRequest.h"

#include <QString>

class CalibrationJournal;
class QWidget;

// Ctrl+P in the window: the print preview of today's calibration record of
// the window's port, from its journal, the very record `qelvo-cli report`
// makes of it. Without the record's module, or with a journal that cannot
// be read, one line on the console says why and the window goes on.
namespace RecordPreview {
// What the window asks for: today, its journal (the simulated one with
// --simulate), its port.
RecordRequest requestFor(const CalibrationJournal &journal, const QString &port);
void show(QWidget &window, CalibrationJournal &journal, const QString &port);
} // namespace RecordPreview
