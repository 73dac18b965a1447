// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

#include <optional>

class QWidget;

// The colours a dialog gives one of its controls, decided by the control's
// id alone. No background: nothing is painted behind the text.
struct ControlColours
{
    QColor text;
    std::optional<QColor> background;
};

// A dialog's colour table: nothing for the controls that keep the default look.
using ControlColourTable = std::optional<ControlColours> (*)(int id);

// Gives every direct child of the dialog its colours from the table, once,
// as the palette it keeps: the text colour, and the background behind the
// text of an edit box or filling any other control. A group box lies
// beneath the controls listed before it, so its fill covers none of them.
void ApplyControlColours(QWidget *dialog, ControlColourTable table);
