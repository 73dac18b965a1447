// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ControlColours.h"

#include <QLineEdit>
#include <QWidget>

// Works on a copy of the control's own palette, so roles not set here keep their values, and hands
// the copy back at the end.
void ApplyControlColours(QWidget *control, const ControlColours &colours)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colours.text);
    palette.setColor(QPalette::Text, colours.text);
    if (!colours.background) {
        control->setAutoFillBackground(false);
    } else if (qobject_cast<QLineEdit *>(control)) {
        // A line edit paints its field from Base, not Window.
        palette.setColor(QPalette::Base, *colours.background);
    } else {
        palette.setColor(QPalette::Window, *colours.background);
        control->setAutoFillBackground(true);
    }
    control->setPalette(palette);
}
