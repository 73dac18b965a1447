// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QWidget;

// Qt repaints every sibling that lies above a repainted control and
// overlaps it, whatever that sibling draws there. A panel frame drawn over
// the boxes inside it, or a caption whose rectangle reaches into a box
// beside it, would repaint with every new text of the box. This masks each
// direct child of the dialog that lies above a sibling it overlaps to what
// it draws: an empty panel frame to its ring, a caption without background
// to its text. The stacking order and the pixels stay as they are. Called
// once the controls have their fonts; a masked caption follows later
// changes of its font, size or text (through SetControlText).
void MaskOverlappingControls(QWidget *dialog);

// The mask a caption keeps, anew from its text and font; nothing for a
// control that is not masked.
void RefreshOverlapMask(QWidget *control);
