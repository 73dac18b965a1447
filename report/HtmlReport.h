// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

class QIODevice;

// The record as one self-contained HTML file: its style inside, no script,
// nothing fetched; well-formed, so that any XML reader takes it too. It
// prints on A4.
// False when the device fails.
bool HtmlReport(const CalibrationRecord &record, QIODevice &device);
