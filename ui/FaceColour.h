// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPalette>

// The face colour of windows and buttons, RGB(236, 233, 216): the button
// fill, the hint's and the group box's backgrounds are this colour, so the
// application's own face is made the same and nothing shows as a block or
// a fringe of another shade.
QColor FaceColour();

// The tool's whole palette, every role of every group: the light colours
// the window was drawn in on a desktop without a theme, with the face
// colour in the Window and Button roles. A theme's palette leaves nothing
// of its own in it, so no text of a theme lands on the face.
QPalette FacePalette();

// Makes FacePalette the application's palette; both windows, the boxes,
// the selector and the trend take theirs from there.
void InstallFaceColour();
