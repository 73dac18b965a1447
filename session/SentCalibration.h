// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/CalibrationPlan.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// One value as the calibration dialog read it.
struct EnteredValue
{
    QString label;
    double value = 0;
    QString unit;
};

// A calibration or zeroing frame that has just gone out, with what led to
// it: for the journal and any other consumer of the session's events.
struct SentCalibration
{
    int channel = 0; // CH_FLOW ... CH_O2ZERO
    QString procedure; // the dialog's title
    CalibrationPoint point = CalibrationPoint::High;
    QList<EnteredValue> values{};
    std::optional<std::int32_t> v{}; // nothing for the zeroing
    // Filled in as the frame goes out.
    QByteArray frame{};
    QString portName{};
    QString devicePath{};
    // The device is the simulator's: the point belongs in the simulated
    // journal.
    bool simulated = false;
};
