// SPDX-License-Identifier: GPL-3.0-or-later

#include "FloorTrend.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Plots each reading as a line over a sliding time span, one strip below the other. add() appends
// the new values, drops old points and moves the time edge or a value range where needed;
// paintEvent() draws the lines over m_axes, a cached picture of the captions, grids and labels. A
// null m_axes means the picture is out of date: add() clears it when an axis moves, and the next
// paint rebuilds it with paintAxes().
constexpr qint64 SPAN_MS = 10 * 60 * 1000 + 30 * 1000;
constexpr qint64 HALF_MINUTE_MS = 30 * 1000;
constexpr int TIME_TICKS = 4;
constexpr int VALUE_TICKS = 3;
} // namespace

FloorTrend::FloorTrend()
{
    setWindowTitle(QStringLiteral("floor trend"));
    resize(560, 640);
    // Qt then does not clear the background, so each paint has to cover the whole area, which the
    // axes' pixmap does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FloorTrend::add(const Measurement &measurement)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now > m_edge) {
        // Rounds now + 30 s up to a half minute: 100000 ms gives 150000. The edge then stays put
        // for 30 s or more, and the axes need no redrawing for each new point.
        m_edge = (now + HALF_MINUTE_MS + HALF_MINUTE_MS - 1) / HALF_MINUTE_MS * HALF_MINUTE_MS;
        m_axes = QPixmap();
    }
    for (int i = 0; i < READING_COUNT; ++i) {
        const auto index = static_cast<std::size_t>(i);
        std::deque<QPointF> &points = m_points[index];
        points.emplace_back(static_cast<qreal>(now), (measurement.*READING_TABLE[i].reading).value());
        while (!points.empty() && points.front().x() < m_edge - SPAN_MS)
            points.pop_front();
        // The value axis moves only when the line leaves it or fills less
        // than a third of it.
        const auto [min, max] = std::minmax_element(points.begin(), points.end(),
                                                    [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        // At least ten steps of the last decimal shown, 1.0 for one decimal. A flat line thus
        // still gets a range above zero, by which paintEvent() divides.
        const qreal span = std::max(max->y() - min->y(), 10 * std::pow(10.0, -READING_TABLE[i].decimals));
        Range &range = m_ranges[index];
        // Values from 2 to 4 have a span of 2 and get the range 1 to 5. A new range is twice the
        // span, well under the limit of three, so it is not replaced at once.
        if (min->y() < range.low || max->y() > range.high || range.high - range.low > 3 * span) {
            range = {min->y() - span / 2, max->y() + span / 2};
            m_axes = QPixmap();
        }
        update(plotArea(i).adjusted(-1, -1, 1, 1));
    }
    // A moved axis has its labels outside the lines' areas.
    if (m_axes.isNull())
        update();
}

// Equal strips, less room for the value labels on the left, the caption above and the time labels
// below. Both the drawing and the partial updates rely on it.
QRect FloorTrend::plotArea(int reading) const
{
    const int height = this->height() / READING_COUNT;
    return QRect(4, 4 + reading * height, width() - 8, height - 8).adjusted(60, 22, -30, -22);
}

void FloorTrend::paintEvent(QPaintEvent *)
{
    // Covers a resized window and a cleared cache alike, since a null pixmap has size 0 x 0.
    if (m_axes.size() != size()) {
        m_axes = QPixmap(size());
        QPainter axes(&m_axes);
        axes.fillRect(rect(), QColor(236, 233, 216));
        for (int i = 0; i < READING_COUNT; ++i)
            paintAxes(axes, i);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_axes);
    const qint64 from = m_edge - SPAN_MS;
    painter.setPen(QColor(0x20, 0x9f, 0xdf));
    for (int i = 0; i < READING_COUNT; ++i) {
        const QRect plot = plotArea(i);
        const Range &range = m_ranges[static_cast<std::size_t>(i)];
        const std::deque<QPointF> &points = m_points[static_cast<std::size_t>(i)];
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(points.size()));
        // The start of the span falls on the left edge and range.low on the bottom; the height is
        // subtracted because y grows downwards on screen.
        for (const QPointF &point : points)
            line.append(QPointF(plot.left() + (point.x() - from) * plot.width() / SPAN_MS,
                                plot.bottom() - (point.y() - range.low) * plot.height() / (range.high - range.low)));
        painter.drawPolyline(line);
    }
}

void FloorTrend::paintAxes(QPainter &painter, int reading) const
{
    const ReadingInfo &info = READING_TABLE[reading];
    const QRect plot = plotArea(reading);
    // Undoes the margins of plotArea() to get the whole strip back, so the four numbers must match
    // those there.
    const QRect area = plot.adjusted(-60, -22, 30, 22);
    const Range &range = m_ranges[static_cast<std::size_t>(reading)];
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(area.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(info.caption));
    const qint64 from = m_edge - SPAN_MS;
    for (int t = 0; t < TIME_TICKS; ++t) {
        // Four ticks bound three intervals, so the last stands at the right edge; each interval is
        // 3.5 minutes of the 10.5.
        const int at = plot.left() + t * plot.width() / (TIME_TICKS - 1);
        painter.setPen(QColor(0xe2, 0xe2, 0xe2));
        painter.drawLine(at, plot.top(), at, plot.bottom());
        painter.setPen(Qt::black);
        painter.drawText(QRect(at - 40, plot.bottom() + 2, 80, 18), Qt::AlignCenter,
                         QDateTime::fromMSecsSinceEpoch(from + t * SPAN_MS / (TIME_TICKS - 1))
                             .toString(QStringLiteral("HH:mm:ss")));
    }
    for (int v = 0; v < VALUE_TICKS; ++v) {
        // Counted from the bottom up: the low end, the middle and the high end of the range.
        const int at = plot.bottom() - v * plot.height() / (VALUE_TICKS - 1);
        painter.setPen(QColor(0xe2, 0xe2, 0xe2));
        painter.drawLine(plot.left(), at, plot.right(), at);
        painter.setPen(Qt::black);
        painter.drawText(QRect(area.left(), at - 9, 56, 18), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(range.low + v * (range.high - range.low) / (VALUE_TICKS - 1), 'f', info.decimals));
    }
}
