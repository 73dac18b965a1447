// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

// A transparent drawing surface of that size, premultiplied for QPainter.
QImage NewCanvas(int width, int height);

// Antialiased painter on a canvas; geometry is in pixels with the origin at
// the top-left corner of the top-left pixel.
void PreparePainter(QPainter &painter);

// Straight interpolation between two colours (alpha included), t in [0, 1].
QColor Mix(const QColor &from, const QColor &to, double t);

// The square that holds a circle.
QRectF Circle(QPointF centre, double radius);
