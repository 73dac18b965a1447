#pragma once

#include <QColor>

#include <optional>

// How a control of the calibration input dialog is coloured, by its id
// alone: the text colour and, where the control has a solid brush, the
// colour filled behind it. A control without a fill lets the dialog show
// through (the prompt, the units and the captions).
struct SubDialogColour
{
    QColor text;
    std::optional<QColor> fill;
};

// Nothing for the controls that keep the default look (the buttons).
std::optional<SubDialogColour> SubDialogColours(int id);
