// SPDX-License-Identifier: GPL-3.0-or-later

// The three lamps: a glossy round lens in a translucent light-grey rim.
#include "pictures/Canvas.h"
#include "pictures/Pictures.h"

#include <QPainterPath>
#include <QRadialGradient>
#include <QLinearGradient>

namespace {
struct LensColours
{
    QColor light;  // where the light falls
    QColor base;
    QColor deep;   // towards the rim
    QColor glow;   // the light coming back from the bottom of the lens
};

LensColours lensColours(LampColour colour)
{
    switch (colour) {
    case LampColour::Red:
        return {QColor(255, 196, 180), QColor(232, 36, 24), QColor(128, 0, 0), QColor(255, 120, 90)};
    case LampColour::Yellow:
        return {QColor(255, 252, 206), QColor(252, 206, 0), QColor(168, 112, 0), QColor(255, 236, 120)};
    case LampColour::Green:
        break;
    }
    return {QColor(206, 255, 196), QColor(36, 200, 44), QColor(0, 96, 12), QColor(140, 255, 130)};
}
} // namespace

QImage DrawLamp(LampColour colour)
{
    QImage image = NewCanvas(96, 95);
    QPainter painter(&image);
    PreparePainter(painter);
    const QPointF centre(48.0, 47.5);
    const LensColours lens = lensColours(colour);

    // Rim: translucent light grey, lit from the top left.
    QLinearGradient rim(centre + QPointF(-33, -33), centre + QPointF(33, 33));
    rim.setColorAt(0.0, QColor(250, 250, 250, 215));
    rim.setColorAt(0.5, QColor(214, 214, 218, 185));
    rim.setColorAt(1.0, QColor(150, 150, 156, 200));
    painter.setBrush(rim);
    painter.setPen(QPen(QColor(120, 120, 126, 170), 1.0));
    painter.drawEllipse(Circle(centre, 46.0));

    // The bezel the lens sits in: shaded the other way, so it looks sunk.
    QLinearGradient bezel(centre + QPointF(-28, -28), centre + QPointF(28, 28));
    bezel.setColorAt(0.0, QColor(110, 110, 116, 220));
    bezel.setColorAt(1.0, QColor(240, 240, 244, 220));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawEllipse(Circle(centre, 39.5));

    // Lens.
    const double lensRadius = 36.0;
    QRadialGradient body(centre + QPointF(-9, -12), 50.0, centre + QPointF(-11, -15));
    body.setColorAt(0.0, lens.light);
    body.setColorAt(0.30, lens.base);
    body.setColorAt(0.78, lens.deep);
    body.setColorAt(1.0, lens.deep.darker(140));
    painter.setBrush(body);
    painter.setPen(QPen(lens.deep.darker(170), 1.0));
    painter.drawEllipse(Circle(centre, lensRadius));

    QPainterPath lensArea;
    lensArea.addEllipse(Circle(centre, lensRadius - 0.5));
    painter.setClipPath(lensArea);
    painter.setPen(Qt::NoPen);

    // Light returning from the bottom of the lens.
    QRadialGradient glow(centre + QPointF(0, 30), 30.0);
    QColor glowInner = lens.glow;
    glowInner.setAlpha(150);
    QColor glowOuter = lens.glow;
    glowOuter.setAlpha(0);
    glow.setColorAt(0.0, glowInner);
    glow.setColorAt(1.0, glowOuter);
    painter.setBrush(glow);
    painter.drawEllipse(Circle(centre + QPointF(0, 30), 30.0));

    // Specular highlight across the top.
    QLinearGradient shine(QPointF(0, centre.y() - lensRadius + 2), QPointF(0, centre.y() - 2));
    shine.setColorAt(0.0, QColor(255, 255, 255, 215));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(shine);
    painter.drawEllipse(QRectF(centre.x() - 25, centre.y() - lensRadius + 2.5, 50, 34));

    // A small sharp glint.
    QRadialGradient glint(centre + QPointF(-15, -19), 6.0);
    glint.setColorAt(0.0, QColor(255, 255, 255, 235));
    glint.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(glint);
    painter.drawEllipse(Circle(centre + QPointF(-15, -19), 6.0));
    painter.end();
    return image;
}
