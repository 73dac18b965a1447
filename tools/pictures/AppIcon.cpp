// SPDX-License-Identifier: GPL-3.0-or-later

// The application icon: a blue tile with a duct across it and the gas
// flowing through. Drawn afresh for each size, so the small ones stay
// crisp rather than being shrunk from the large one.
#include "pictures/Canvas.h"
#include "pictures/Pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

QImage DrawAppIcon(int size)
{
    QImage image = NewCanvas(size, size);
    QPainter painter(&image);
    PreparePainter(painter);
    const double s = size;
    const double unit = s / 16.0;

    // Tile.
    const QRectF tile(0.5 * unit, 0.5 * unit, s - unit, s - unit);
    QLinearGradient blue(tile.topLeft(), tile.bottomLeft());
    blue.setColorAt(0.0, QColor(70, 140, 230));
    blue.setColorAt(1.0, QColor(10, 50, 140));
    painter.setBrush(blue);
    // The outline grows with the large sizes, so that it still shows.
    const double outline = size >= 64 ? s / 40.0 : size >= 32 ? 1.5 : 1.0;
    painter.setPen(QPen(QColor(4, 30, 90), outline));
    painter.drawRoundedRect(tile, 3.0 * unit, 3.0 * unit);

    // Duct across the middle, light metal.
    const QRectF duct(1.0 * unit, 5.0 * unit, s - 2.0 * unit, 6.0 * unit);
    QLinearGradient metal(duct.topLeft(), duct.bottomLeft());
    metal.setColorAt(0.0, QColor(250, 252, 255));
    metal.setColorAt(0.5, QColor(200, 206, 214));
    metal.setColorAt(1.0, QColor(130, 136, 148));
    painter.setBrush(metal);
    painter.setPen(Qt::NoPen);
    painter.drawRect(duct);

    // The gas: an arrow pointing along the duct.
    QPainterPath arrow;
    arrow.moveTo(3.0 * unit, 7.0 * unit);
    arrow.lineTo(9.0 * unit, 7.0 * unit);
    arrow.lineTo(9.0 * unit, 5.5 * unit);
    arrow.lineTo(13.5 * unit, 8.0 * unit);
    arrow.lineTo(9.0 * unit, 10.5 * unit);
    arrow.lineTo(9.0 * unit, 9.0 * unit);
    arrow.lineTo(3.0 * unit, 9.0 * unit);
    arrow.closeSubpath();
    painter.setBrush(QColor(0, 150, 60));
    painter.drawPath(arrow);
    painter.end();
    return image;
}
