// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QAbstractButton;
class SubDialog;

// Clicks a calibration button and runs `drive` on the dialog it opens,
// from inside the dialog's modal loop. Whatever the driver leaves open is
// cancelled, so a failed check never hangs the suite. False when no
// dialog came up.
bool PressAndDrive(QAbstractButton *button, const std::function<void(SubDialog &)> &drive);
