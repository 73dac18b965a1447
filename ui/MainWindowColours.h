#pragma once

#include <QColor>

#include <optional>

// The colours a control of the main window is drawn in, decided by its id
// alone. No background: nothing is painted behind the text.
struct ControlColours
{
    QColor text;
    std::optional<QColor> background;
};

// Nothing for the controls that keep the default look.
std::optional<ControlColours> MainWindowColours(int id);
