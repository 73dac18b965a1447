// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/FaceColour.h"

#include <QApplication>
#include <QPalette>

QColor FaceColour()
{
    return QColor(236, 233, 216);
}

void InstallFaceColour()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, FaceColour());
    palette.setColor(QPalette::Button, FaceColour());
    QApplication::setPalette(palette);
}
