// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ControlColours.h"

// The calibration input dialog's colour table: blue on white in the entry
// boxes, blue captions, the hint and the red group caption on the panel
// colour.
std::optional<ControlColours> SubDialogColours(int id);
