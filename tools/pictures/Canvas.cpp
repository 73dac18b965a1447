// SPDX-License-Identifier: GPL-3.0-or-later

#include "pictures/Canvas.h"

#include <algorithm>

// Helpers shared by the drawing code: a picture starts on a cleared canvas whose painter has no
// outline until a pen is set.
QImage NewCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared.
    image.fill(Qt::transparent);
    return image;
}

void PreparePainter(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setPen(Qt::NoPen);
}

QColor Mix(const QColor &from, const QColor &to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Adding 0.5 before the cast rounds to nearest: 10 to 20 at t = 0.25 gives 13.
    auto channel = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

QRectF Circle(QPointF centre, double radius)
{
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}
