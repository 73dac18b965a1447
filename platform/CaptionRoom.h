// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QMessageBox;

// Makes a box wide enough for its caption as a window manager draws it:
// the caption in a bold face, beside an icon and three buttons of the
// title bar's height. Qt leaves room for the caption alone.
void MakeRoomForCaption(QMessageBox &box);
