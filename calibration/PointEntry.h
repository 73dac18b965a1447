// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/CalibrationPlan.h"
#include "session/SentCalibration.h"

#include <optional>

class QWidget;

// One press of a calibration button: the dialog asks for the point the
// channel's flag names now, with the procedure's texts, and checks what is
// typed; the point to send, or nothing when the technician cancelled. A
// value that cannot be sent as typed keeps the dialog open.
std::optional<SentCalibration> AskCalibrationPoint(const CalibrationProcedure &procedure,
                                                   std::int32_t lowPointNext, QWidget *parent = nullptr);
