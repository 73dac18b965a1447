// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>

#include <optional>

class QWidget;

// The colours a dialog gives one of its controls. No background: nothing is
// painted behind the text.
struct ControlColours
{
    QColor text;
    std::optional<QColor> background;
};

// Gives one control its colours, as the palette it keeps: the text colour,
// and the background behind the text of an edit box or filling any other
// control.
void ApplyControlColours(QWidget *control, const ControlColours &colours);
