// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ControlColours.h"

// The main window's colour table: yellow on black in the value boxes, blue
// labels on the window's own background.
std::optional<ControlColours> MainWindowColours(int id);
