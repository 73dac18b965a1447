// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"

#include <QDateTime>
#include <QPointF>
#include <QWidget>

#include <array>
#include <deque>

// The plain program's trend (qelvo-floor --trend): the five readings over
// the last ten and a half minutes, one plot each with a title, a grid, time
// and value labels and a one-pixel line, painted with QPainter the ordinary
// way, the whole window at each reading.
class FloorTrend : public QWidget
{
public:
    FloorTrend();

    void add(const Measurement &measurement);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPlot(QPainter &painter, const QRect &area, int reading) const;

    std::array<std::deque<QPointF>, READING_COUNT> m_points; // ms since the epoch, value
    qint64 m_edge = 0; // the time axis' right end
};
