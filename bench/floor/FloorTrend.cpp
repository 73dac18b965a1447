// SPDX-License-Identifier: GPL-3.0-or-later

#include "FloorTrend.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 SPAN_MS = 10 * 60 * 1000 + 30 * 1000;
constexpr qint64 HALF_MINUTE_MS = 30 * 1000;
constexpr int TIME_TICKS = 4;
constexpr int VALUE_TICKS = 3;
} // namespace

FloorTrend::FloorTrend()
{
    setWindowTitle(QStringLiteral("floor trend"));
    resize(560, 640);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FloorTrend::add(const Measurement &measurement)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now > m_edge)
        m_edge = (now + HALF_MINUTE_MS + HALF_MINUTE_MS - 1) / HALF_MINUTE_MS * HALF_MINUTE_MS;
    for (int i = 0; i < READING_COUNT; ++i) {
        std::deque<QPointF> &points = m_points[static_cast<std::size_t>(i)];
        points.emplace_back(static_cast<qreal>(now), (measurement.*READING_TABLE[i].reading).value());
        while (!points.empty() && points.front().x() < m_edge - SPAN_MS)
            points.pop_front();
    }
    update();
}

void FloorTrend::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(236, 233, 216));
    const int height = this->height() / READING_COUNT;
    for (int i = 0; i < READING_COUNT; ++i)
        paintPlot(painter, QRect(4, 4 + i * height, width() - 8, height - 8), i);
}

void FloorTrend::paintPlot(QPainter &painter, const QRect &area, int reading) const
{
    const ReadingInfo &info = READING_TABLE[reading];
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(area.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(info.caption));
    const QRect plot = area.adjusted(60, 22, -30, -22);
    const std::deque<QPointF> &points = m_points[static_cast<std::size_t>(reading)];
    qreal low = 0, high = 1;
    if (!points.empty()) {
        const auto [min, max] = std::minmax_element(points.begin(), points.end(),
                                                    [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        const qreal pad = std::max(max->y() - min->y(), 10 * std::pow(10.0, -info.decimals)) / 2;
        low = min->y() - pad;
        high = max->y() + pad;
    }
    const qint64 from = m_edge - SPAN_MS;
    const auto x = [&](qreal ms) { return plot.left() + (ms - from) * plot.width() / SPAN_MS; };
    const auto y = [&](qreal v) { return plot.bottom() - (v - low) * plot.height() / (high - low); };
    painter.setPen(QColor(0xe2, 0xe2, 0xe2));
    for (int t = 0; t < TIME_TICKS; ++t) {
        const int at = plot.left() + t * plot.width() / (TIME_TICKS - 1);
        painter.drawLine(at, plot.top(), at, plot.bottom());
    }
    for (int v = 0; v < VALUE_TICKS; ++v) {
        const int at = plot.bottom() - v * plot.height() / (VALUE_TICKS - 1);
        painter.drawLine(plot.left(), at, plot.right(), at);
    }
    painter.setPen(Qt::black);
    for (int t = 0; t < TIME_TICKS; ++t) {
        const qint64 ms = from + t * SPAN_MS / (TIME_TICKS - 1);
        const int at = plot.left() + t * plot.width() / (TIME_TICKS - 1);
        painter.drawText(QRect(at - 40, plot.bottom() + 2, 80, 18), Qt::AlignCenter,
                         QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")));
    }
    for (int v = 0; v < VALUE_TICKS; ++v) {
        const qreal value = low + v * (high - low) / (VALUE_TICKS - 1);
        const int at = plot.bottom() - v * plot.height() / (VALUE_TICKS - 1);
        painter.drawText(QRect(area.left(), at - 9, 56, 18), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value, 'f', info.decimals));
    }
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF &point : points)
        line.append(QPointF(x(point.x()), y(point.y())));
    painter.setPen(QColor(0x20, 0x9f, 0xdf));
    painter.drawPolyline(line);
}
