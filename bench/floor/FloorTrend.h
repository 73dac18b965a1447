// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <array>
#include <deque>

// The plain program's trend (qelvo-floor --trend): the five readings over
// the last ten and a half minutes, one plot each with a title, a grid, time
// and value labels and a one-pixel line, painted with QPainter. The frames,
// grids and labels are drawn into a picture when an axis moves; a reading
// repaints the lines' areas over it.
class FloorTrend : public QWidget
{
public:
    FloorTrend();

    void add(const Measurement &measurement);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect plotArea(int reading) const;
    void paintAxes(QPainter &painter, int reading) const;

    struct Range
    {
        qreal low = 0;
        qreal high = 1;
    };
    std::array<std::deque<QPointF>, READING_COUNT> m_points; // ms since the epoch, value
    std::array<Range, READING_COUNT> m_ranges;
    qint64 m_edge = 0; // the time axis' right end
    QPixmap m_axes;    // null when an axis has moved
};
