// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>

// The picture set, each at its own pixel size, premultiplied ARGB.

enum class LampColour { Green, Red, Yellow };

QImage DrawLamp(LampColour colour);  // 135, 138, 139: 96 x 95
QImage DrawLogo();                   // 141: 478 x 201
QImage DrawScreenIcon();             // 142: 213 x 213
QImage DrawGearIcon();               // 143: 128 x 128
QImage DrawMagnifierIcon();          // 144: 128 x 128
QImage DrawRaisedFace();             // 146: 254 x 86
QImage DrawPressedFace();            // 147: 255 x 92, at most 256 colours
QImage DrawAppIcon(int size);        // icon 128: 48, 32 and 16
