// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

// The face colour of windows and buttons, RGB(236, 233, 216): the button
// fill, the hint's and the group box's backgrounds are this colour, so the
// application's own face is made the same and nothing shows as a block or
// a fringe of another shade.
QColor FaceColour();

// Gives the application's palette the face colour in its Window and Button
// roles; the main window's background brush takes it from there.
void InstallFaceColour();
