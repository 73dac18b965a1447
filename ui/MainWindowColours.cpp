// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/MainWindowColours.h"

// Picks a control's colours from its id by fixed ranges. Ids outside them, such as 1019, 1022 or
// 1051, yield nothing, and labels leave the background unset.
std::optional<ControlColours> MainWindowColours(int id)
{
    const bool valueBox = (id >= 1005 && id <= 1008) || (id >= 1014 && id <= 1018) || id == 1021
        || (id >= 1023 && id <= 1026);
    if (valueBox)
        return ControlColours{QColor(255, 255, 0), QColor(0, 0, 0)};
    const bool label = (id >= 1027 && id <= 1050) || id == 1054 || id == 1055;
    if (label)
        return ControlColours{QColor(0, 0, 255), std::nullopt};
    return std::nullopt;
}

QColor StaleValueColour()
{
    return QColor(128, 128, 128);
}
