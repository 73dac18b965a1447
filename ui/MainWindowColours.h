// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ControlColours.h"

// The main window's colour table: yellow on black in the value boxes, blue
// labels on the window's own background.
std::optional<ControlColours> MainWindowColours(int id);

// A grey in place of the value boxes' yellow, for readings that may be old:
// still 5 : 1 on their black, but plainly not the live colour.
QColor StaleValueColour();
