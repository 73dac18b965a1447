// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

class QIODevice;

// The record as plain UTF-8 text for a terminal or a mail: one block of
// lines per point.
// False when the device fails.
bool TextReport(const CalibrationRecord &record, QIODevice &device);
