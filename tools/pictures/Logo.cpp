// SPDX-License-Identifier: GPL-3.0-or-later

// The logo: the analyzer's name over a duct with the gas flowing through a
// window cut into it. It is shown at 0.3 of its size, so every stroke is
// at least a few pixels wide. The name is set in the face that stands in for
// the window's own, as outlines; without that face there is no logo, rather
// than a logo that differs from the committed one.
#include "pictures/Canvas.h"
#include "pictures/Pictures.h"

#include <QFont>
#include <QFontInfo>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const QString LOGO_FACE = QStringLiteral("AR PL UMing CN");
const QString LOGO_TEXT = QStringLiteral("流量分析仪");
// The window draws its readings frame across the logo's last rows: the
// duct sits high enough that the bottom 20 rows stay transparent.
constexpr double DUCT_RAISE = 22;

// The name as outlines scaled into the box, so the result does not depend
// on hinting or on the rasteriser's text path.
QPainterPath nameOutline(const QRectF &box)
{
    QFont font(LOGO_FACE);
    font.setPixelSize(96);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    if (QFontInfo(font).family() != LOGO_FACE) {
        std::fprintf(stderr, "qelvo-pictures: the face %s is not installed (fonts-arphic-uming)\n",
                     qPrintable(LOGO_FACE));
        return {};
    }
    QPainterPath text;
    text.addText(0, 0, font, LOGO_TEXT);
    const QRectF bounds = text.boundingRect();
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform place;
    place.translate(box.center().x(), box.center().y());
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    return place.map(text);
}

QLinearGradient metal(double top, double bottom, int shade)
{
    QLinearGradient gradient(QPointF(0, top), QPointF(0, bottom));
    gradient.setColorAt(0.0, QColor(118, 124, 134).darker(shade));
    gradient.setColorAt(0.28, QColor(238, 242, 246).darker(shade));
    gradient.setColorAt(0.55, QColor(184, 190, 198).darker(shade));
    gradient.setColorAt(1.0, QColor(84, 88, 98).darker(shade));
    return gradient;
}

void drawFlange(QPainter &painter, const QRectF &flange)
{
    painter.setPen(QPen(QColor(60, 64, 72), 1.5));
    painter.setBrush(metal(flange.top(), flange.bottom(), 112));
    painter.drawRoundedRect(flange, 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 74, 82));
    for (double y : {flange.top() + 9, flange.bottom() - 9})
        painter.drawEllipse(QPointF(flange.center().x(), y), 3.2, 3.2);
}

void drawDuct(QPainter &painter)
{
    const QRectF pipe(30, 134, 418, 58);
    painter.setPen(QPen(QColor(64, 68, 76), 1.5));
    painter.setBrush(metal(pipe.top(), pipe.bottom(), 100));
    painter.drawRect(pipe);
    drawFlange(painter, QRectF(14, 124, 24, 76));
    drawFlange(painter, QRectF(440, 124, 24, 76));

    // The window into the duct.
    const QRectF window(68, 142, 342, 42);
    QLinearGradient inside(QPointF(0, window.top()), QPointF(0, window.bottom()));
    inside.setColorAt(0.0, QColor(10, 34, 74));
    inside.setColorAt(0.5, QColor(28, 86, 150));
    inside.setColorAt(1.0, QColor(10, 34, 74));
    painter.setPen(QPen(QColor(40, 44, 52), 2.0));
    painter.setBrush(inside);
    painter.drawRoundedRect(window, 6, 6);

    QPainterPath clip;
    clip.addRoundedRect(window.adjusted(1, 1, -1, -1), 5, 5);
    painter.save();
    painter.setClipPath(clip);
    painter.setBrush(Qt::NoBrush);
    // Streams of gas, each a little out of phase with the next.
    const double rows[] = {150.0, 158.5, 167.5, 176.0};
    for (int row = 0; row < 4; ++row) {
        QPainterPath stream;
        for (int x = 60; x <= 420; x += 2) {
            const double y = rows[row] + 2.2 * std::sin(x / 26.0 + row * 1.7);
            if (x == 60)
                stream.moveTo(x, y);
            else
                stream.lineTo(x, y);
        }
        painter.setPen(QPen(QColor(150, 220, 255, row % 2 ? 170 : 215), 3.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(stream);
    }
    // Chevrons show the direction of flow.
    painter.setPen(QPen(QColor(255, 255, 255, 235), 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (double x : {130.0, 225.0, 320.0}) {
        QPainterPath chevron;
        chevron.moveTo(x, 151);
        chevron.lineTo(x + 14, 163);
        chevron.lineTo(x, 175);
        painter.drawPath(chevron);
        chevron.translate(14, 0);
        painter.drawPath(chevron);
    }
    painter.restore();

    // A gleam along the top of the pipe.
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
    painter.drawLine(QPointF(40, 139), QPointF(438, 139));
}
} // namespace

QImage DrawLogo()
{
    const QPainterPath name = nameOutline(QRectF(18, 4, 442, 92));
    if (name.isEmpty())
        return {};
    QImage image = NewCanvas(478, 201);
    QPainter painter(&image);
    PreparePainter(painter);

    painter.save();
    painter.translate(0, -DUCT_RAISE);
    drawDuct(painter);
    painter.restore();

    // Shadow, white halo, then the blue letters.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(name.translated(3, 4));
    painter.setPen(QPen(QColor(255, 255, 255, 230), 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(name);
    const QRectF bounds = name.boundingRect();
    QLinearGradient ink(bounds.topLeft(), bounds.bottomLeft());
    ink.setColorAt(0.0, QColor(30, 92, 200));
    ink.setColorAt(1.0, QColor(0, 30, 120));
    // The Ming strokes are thin; an outline in the same ink makes them hold
    // up at 0.3 of the size.
    painter.setPen(QPen(QBrush(ink), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(ink);
    painter.drawPath(name);
    painter.end();
    return image;
}
