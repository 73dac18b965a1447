// SPDX-License-Identifier: GPL-3.0-or-later

// The two faces of the skinned button. They are stretched over buttons of
// any size (the main window's are about half as big), so the bevels are a
// few pixels wide and the soft shadow stays inside the picture. The
// outermost pixels are left fully transparent.
#include "pictures/Canvas.h"
#include "pictures/Pictures.h"

#include <QLinearGradient>

namespace {
struct FaceLook
{
    QSize size;
    QColor face;
    QColor topLeft;      // bevel along the top and left edges
    QColor bottomRight;  // bevel along the bottom and right edges
    int shadowAlpha;     // at the face's edge, fading outwards
    QPointF shadowOffset;
};

constexpr int SHADOW_WIDTH = 5;
constexpr int BEVEL_WIDTH = 7;

QImage drawFace(const FaceLook &look)
{
    QImage image = NewCanvas(look.size.width(), look.size.height());
    QPainter painter(&image);
    PreparePainter(painter);
    const QRectF face = QRectF(QPointF(0, 0), QSizeF(look.size)).adjusted(SHADOW_WIDTH, SHADOW_WIDTH - 1,
                                                                           -SHADOW_WIDTH - 1, -SHADOW_WIDTH - 1);

    // The shadow: rounded rectangles, each wider and fainter than the last.
    for (int step = SHADOW_WIDTH; step >= 1; --step) {
        const int alpha = look.shadowAlpha * (SHADOW_WIDTH + 1 - step) / (SHADOW_WIDTH + 1);
        painter.setBrush(QColor(60, 52, 20, alpha / SHADOW_WIDTH + 4));
        painter.drawRoundedRect(face.translated(look.shadowOffset).adjusted(-step, -step, step, step), 3.0 + step,
                                3.0 + step);
    }

    // The face with a faint sheen from top to bottom.
    QLinearGradient sheen(face.topLeft(), face.bottomLeft());
    sheen.setColorAt(0.0, look.face.lighter(103));
    sheen.setColorAt(1.0, look.face.darker(103));
    painter.setBrush(sheen);
    painter.drawRoundedRect(face, 3.0, 3.0);

    // Bevels: a band along each edge, strongest at the edge.
    const double w = BEVEL_WIDTH;
    auto band = [&](const QRectF &strip, QPointF from, QPointF to, const QColor &colour) {
        QLinearGradient fade(from, to);
        fade.setColorAt(0.0, colour);
        QColor clear = colour;
        clear.setAlpha(0);
        fade.setColorAt(1.0, clear);
        painter.fillRect(strip, fade);
    };
    painter.save();
    painter.setClipRect(face.adjusted(1, 1, -1, -1));
    band(QRectF(face.left(), face.top(), face.width(), w), face.topLeft(), face.topLeft() + QPointF(0, w),
         look.topLeft);
    band(QRectF(face.left(), face.top(), w, face.height()), face.topLeft(), face.topLeft() + QPointF(w, 0),
         look.topLeft);
    band(QRectF(face.left(), face.bottom() - w, face.width(), w), face.bottomLeft(),
         face.bottomLeft() - QPointF(0, w), look.bottomRight);
    band(QRectF(face.right() - w, face.top(), w, face.height()), face.topRight(), face.topRight() - QPointF(w, 0),
         look.bottomRight);
    painter.restore();

    // A thin outline holds the edge together.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.face.darker(165), 1.0));
    painter.drawRoundedRect(face, 3.0, 3.0);

    // Nothing may reach the outermost pixels.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int width = look.size.width();
    const int height = look.size.height();
    painter.drawRect(0, 0, width, 1);
    painter.drawRect(0, height - 1, width, 1);
    painter.drawRect(0, 0, 1, height);
    painter.drawRect(width - 1, 0, 1, height);
    painter.end();
    return image;
}
} // namespace

QImage DrawRaisedFace()
{
    return drawFace({QSize(254, 86), QColor(231, 224, 185), QColor(255, 254, 246), QColor(120, 110, 70, 235),
                     150, QPointF(1.5, 2.0)});
}

QImage DrawPressedFace()
{
    // Sunk: the light falls on the lower right, the shadow is slighter.
    return drawFace({QSize(255, 92), QColor(209, 202, 163), QColor(104, 96, 60, 235), QColor(250, 247, 232, 220),
                     90, QPointF(0.5, 0.5)});
}
