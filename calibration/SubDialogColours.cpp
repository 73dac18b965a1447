// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration/SubDialogColours.h"

#include "ui/FaceColour.h"

namespace {
// Maps a control's id to its text and background colours by testing fixed ids and id ranges in
// turn; an id that matches none gives nullopt, leaving the choice to the caller.
const QColor BLUE(0, 0, 255);
const QColor RED(255, 0, 0);
const QColor WHITE(255, 255, 255);
} // namespace

std::optional<ControlColours> SubDialogColours(int id)
{
    if (id >= 1005 && id <= 1008)
        return ControlColours{BLUE, WHITE};
    if (id == 1027 || id == 1030 || id == 1031 || (id >= 1036 && id <= 1042))
        return ControlColours{BLUE, std::nullopt};
    if (id == 1028)
        return ControlColours{BLUE, FaceColour()};
    if (id == 1029)
        return ControlColours{RED, FaceColour()};
    return std::nullopt;
}
