// SPDX-License-Identifier: GPL-3.0-or-later

// The three group icons: the measurement screen, the gear of the
// calibrations and the magnifier over the instrument's state. They are
// shown at 60 x 60, so details are a few pixels wide at least.
#include "pictures/Canvas.h"
#include "pictures/Pictures.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace {
// A trace like a flow pulse: a slow swell with a sharp peak on it.
double trace(double t)
{
    const double swell = std::sin(2 * std::numbers::pi * t * 1.5);
    const double peak = std::exp(-std::pow((t - 0.55) / 0.035, 2.0));
    // Canvas y grows downwards, so the negative peak points up on the screen and the last term is
    // the dip just after it. At t = 0.55 the swell gives about -0.31 and the peak -1.1, so the
    // result is about -1.41.
    return 0.35 * swell - 1.1 * peak + 0.45 * std::exp(-std::pow((t - 0.63) / 0.03, 2.0));
}
} // namespace

QImage DrawScreenIcon()
{
    QImage image = NewCanvas(213, 213);
    QPainter painter(&image);
    PreparePainter(painter);
    const QPointF centre(106.5, 106.5);

    // Bezel: dark metal, lit from the top.
    QLinearGradient bezel(QPointF(0, 2), QPointF(0, 211));
    bezel.setColorAt(0.0, QColor(150, 156, 166));
    bezel.setColorAt(0.5, QColor(62, 66, 74));
    bezel.setColorAt(1.0, QColor(22, 24, 28));
    painter.setBrush(bezel);
    painter.setPen(QPen(QColor(16, 18, 22), 1.5));
    // With half the pen added, the rim reaches 104.25 from the centre and stays inside the 106.5
    // available.
    painter.drawEllipse(Circle(centre, 103.5));

    QLinearGradient lip(QPointF(0, 14), QPointF(0, 199));
    // Dark at the top and light at the bottom, the reverse of the bezel, which makes the glass
    // look set into it.
    lip.setColorAt(0.0, QColor(12, 14, 16));
    lip.setColorAt(1.0, QColor(120, 126, 136));
    painter.setPen(Qt::NoPen);
    painter.setBrush(lip);
    painter.drawEllipse(Circle(centre, 93.0));

    // The screen itself.
    const double screenRadius = 88.0;
    QRadialGradient glass(centre + QPointF(0, 10), screenRadius * 1.1);
    glass.setColorAt(0.0, QColor(12, 52, 30));
    glass.setColorAt(0.7, QColor(4, 26, 14));
    glass.setColorAt(1.0, QColor(0, 8, 4));
    painter.setBrush(glass);
    painter.drawEllipse(Circle(centre, screenRadius));

    QPainterPath screen;
    // Half a pixel inside the glass, so what is drawn on it stays off its smoothed edge. The clip
    // holds until the restore after the gloss.
    screen.addEllipse(Circle(centre, screenRadius - 0.5));
    painter.save();
    painter.setClipPath(screen);

    // Grid, with the centre lines brighter.
    for (int k = -4; k <= 4; ++k) {
        // The lines lie 22 pixels apart, from 18.5 to 194.5. The outermost ones only touch the
        // screen's circle, so the clip removes nearly all of them.
        const double at = 106.5 + 22.0 * k;
        painter.setPen(QPen(QColor(60, 200, 90, k == 0 ? 150 : 80), k == 0 ? 2.0 : 1.5));
        painter.drawLine(QPointF(at, 0), QPointF(at, 213));
        painter.drawLine(QPointF(0, at), QPointF(213, at));
    }

    // The waveform: a soft glow under a bright line.
    QPainterPath wave;
    // The 186 points take t from 0 to 1. The trace starts and ends outside the glass, so the clip
    // hides its round caps.
    for (int x = 14; x <= 199; ++x) {
        const double t = (x - 14) / 185.0;
        // A trace value of -1.41 at the peak lands near y = 55.5, well above the base line at 112.
        const QPointF point(x, 112.0 + 40.0 * trace(t));
        if (x == 14)
            wave.moveTo(point);
        else
            wave.lineTo(point);
    }
    // The glass brush is still set, and drawPath would fill the open curve with it.
    painter.setBrush(Qt::NoBrush);
    // Three strokes of the same path, each narrower and paler than the one before: the order
    // matters, since a later wide stroke would cover the thin ones.
    painter.setPen(QPen(QColor(80, 255, 120, 70), 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wave);
    painter.setPen(QPen(QColor(120, 255, 150), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wave);
    painter.setPen(QPen(QColor(225, 255, 230), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wave);

    // Gloss across the upper half of the glass.
    QLinearGradient gloss(QPointF(0, 20), QPointF(0, 106));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 110));
    // The fade reaches zero at y = 106, before the ellipse ends at 112, so its lower edge does not
    // show.
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gloss);
    painter.drawEllipse(QRectF(40, 20, 133, 92));
    painter.restore();
    painter.end();
    return image;
}

QImage DrawGearIcon()
{
    QImage image = NewCanvas(128, 128);
    QPainter painter(&image);
    PreparePainter(painter);
    const QPointF centre(64.0, 64.0);
    constexpr int teeth = 10;
    constexpr double outer = 58.0;
    constexpr double root = 45.0;

    // Each tooth is a trapezoid, wider at the root.
    QPainterPath wheel;
    for (int i = 0; i < teeth; ++i) {
        const double step = 2 * std::numbers::pi / teeth;
        // Subtracting a quarter turn puts the first tooth at the top; with y downwards the others
        // follow clockwise, 36 degrees apart.
        const double a = i * step - std::numbers::pi / 2;
        // Half a tooth spans 10.8 degrees at the root and 6.12 at the tip. The order of the angles
        // must match that of the radii, or the outline would cross itself.
        const double angles[] = {a - 0.30 * step, a - 0.17 * step, a + 0.17 * step, a + 0.30 * step};
        const double radii[] = {root, outer, outer, root};
        for (int k = 0; k < 4; ++k) {
            const QPointF point = centre + QPointF(radii[k] * std::cos(angles[k]), radii[k] * std::sin(angles[k]));
            if (i == 0 && k == 0)
                wheel.moveTo(point);
            else
                wheel.lineTo(point);
        }
        // Along the root circle to the next tooth.
        const double next = a + 0.70 * step;
        // 0.70 of a step past this tooth is 0.30 before the next one, exactly its first corner.
        // The root is thus a straight chord, and after the last tooth it comes back to the
        // starting point.
        wheel.lineTo(centre + QPointF(root * std::cos(next), root * std::sin(next)));
    }
    wheel.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(Circle(centre, 17.0));
    // The hole is cut out of the path itself, so neither the shadow nor the metal fills it and the
    // canvas shows through, apart from the shadow's offset edge.
    const QPainterPath gear = wheel.subtracted(hole);

    // Shadow to the lower right, then the metal.
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawPath(gear.translated(2.5, 3.0));
    QLinearGradient metal(QPointF(18, 8), QPointF(110, 120));
    metal.setColorAt(0.0, QColor(248, 248, 250));
    metal.setColorAt(0.5, QColor(206, 208, 212));
    metal.setColorAt(1.0, QColor(150, 152, 158));
    painter.setBrush(metal);
    painter.setPen(QPen(QColor(104, 106, 112), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    painter.drawPath(gear);

    // A recessed ring between the teeth and the hub.
    QPainterPath ring;
    ring.addEllipse(Circle(centre, 34.0));
    // Both circles go into one path: the default odd-even fill leaves the inner one empty and
    // paints just the band from 25 to 34.
    ring.addEllipse(Circle(centre, 25.0));
    QLinearGradient recess(QPointF(30, 30), QPointF(98, 98));
    recess.setColorAt(0.0, QColor(150, 152, 158));
    recess.setColorAt(1.0, QColor(232, 234, 238));
    painter.setBrush(recess);
    painter.setPen(QPen(QColor(124, 126, 132), 1.5));
    painter.drawPath(ring);

    // The bore, shaded as a hole.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(96, 98, 104), 2.5));
    // Same radius as the hole cut above, so this stroke covers the thinner gear outline there.
    // Without a brush the middle stays open.
    painter.drawEllipse(Circle(centre, 17.0));
    painter.end();
    return image;
}

QImage DrawMagnifierIcon()
{
    QImage image = NewCanvas(128, 128);
    QPainter painter(&image);
    PreparePainter(painter);
    const QPointF lensCentre(52.0, 52.0);
    constexpr double lensRadius = 35.0;

    // Handle, drawn first so the frame covers its end.
    painter.setPen(QPen(QColor(0, 0, 0, 60), 16.0, Qt::SolidLine, Qt::RoundCap));
    // Offset from the grip and wider than it, so the shadow shows at the lower right. The round
    // cap adds 8 pixels and ends at y = 127, just inside the canvas.
    painter.drawLine(QPointF(85, 87), QPointF(117, 119));
    // The gradient runs across the handle, not along it: its axis is perpendicular to the diagonal
    // and about 14 pixels long, matching the pen width, so the grip looks round.
    QLinearGradient grip(QPointF(104, 94), QPointF(94, 104));
    grip.setColorAt(0.0, QColor(96, 64, 40));
    grip.setColorAt(0.5, QColor(150, 102, 62));
    grip.setColorAt(1.0, QColor(60, 38, 22));
    painter.setPen(QPen(QBrush(grip), 14.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(88, 88), QPointF(114, 114));
    painter.setPen(QPen(QColor(170, 172, 178), 12.0, Qt::SolidLine, Qt::FlatCap));
    // The metal collar is drawn over the grip's upper round cap, and its near end lies within the
    // lens radius, so no gap opens at the frame.
    painter.drawLine(QPointF(76, 76), QPointF(88, 88));

    // The blue lens.
    QRadialGradient blue(lensCentre + QPointF(-10, -12), lensRadius * 1.5, lensCentre + QPointF(-14, -16));
    blue.setColorAt(0.0, QColor(200, 230, 255, 235));
    blue.setColorAt(0.45, QColor(70, 150, 240, 225));
    blue.setColorAt(1.0, QColor(10, 60, 170, 235));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawEllipse(Circle(lensCentre, lensRadius));
    QLinearGradient shine(QPointF(0, 22), QPointF(0, 52));
    shine.setColorAt(0.0, QColor(255, 255, 255, 190));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(shine);
    painter.drawEllipse(QRectF(30, 22, 40, 26));

    // The frame around it.
    QLinearGradient frame(QPointF(14, 14), QPointF(90, 90));
    frame.setColorAt(0.0, QColor(240, 242, 246));
    frame.setColorAt(0.5, QColor(160, 164, 172));
    frame.setColorAt(1.0, QColor(90, 94, 102));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(frame), 8.0));
    // An 8 pixel pen centred on radius 39 covers 35 to 43. The two thin circles that follow trace
    // exactly those edges, so the three radii must change together.
    painter.drawEllipse(Circle(lensCentre, lensRadius + 4.0));
    painter.setPen(QPen(QColor(70, 74, 82), 1.2));
    painter.drawEllipse(Circle(lensCentre, lensRadius + 8.0));
    painter.drawEllipse(Circle(lensCentre, lensRadius));
    painter.end();
    return image;
}
