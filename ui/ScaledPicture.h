// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

class QPainter;

// A picture always drawn at one size: scaled to it once for the screen's
// device pixel ratio, and again only when that ratio changes, instead of at
// every draw. The scaling is the smooth-transform draw the picture would
// get painted straight into its rectangle, so what reaches the screen is
// the same.
class ScaledPicture
{
public:
    ScaledPicture() = default;
    ScaledPicture(const QImage &source, QSize size);

    bool isNull() const { return m_source.isNull() || m_size.isEmpty(); }
    QSize size() const { return m_size; }
    // The picture at its size for that ratio.
    const QImage &at(qreal ratio) const;
    // Draws it with its top left corner at `topLeft`, for the ratio of the
    // painter's device; nothing for a null picture.
    void draw(QPainter &painter, QPoint topLeft) const;

private:
    QImage m_source;
    QSize m_size;
    mutable QImage m_scaled;
    mutable qreal m_ratio = 0;
};
