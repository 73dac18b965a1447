// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The readings in the order the window's measurement group lists them,
// as indices into READING_SPECS.
constexpr int DISPLAY_ORDER[TrendWindow::READINGS] = {3, 4, 1, 2, 0};

const ReadingSpec &spec(int chart)
{
    return READING_SPECS[DISPLAY_ORDER[chart]];
}
} // namespace

TrendWindow::TrendWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("测量趋势 - qelvo"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_apply.setSingleShot(true);
    m_apply.setInterval(0);
    connect(&m_apply, &QTimer::timeout, this, &TrendWindow::applyPending);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    for (int i = 0; i < READINGS; ++i) {
        Chart &chart = m_charts[i];
        auto *qchart = new QChart;
        qchart->legend()->hide();
        QFont titleFont = qchart->titleFont();
        titleFont.setPointSize(9);
        qchart->setTitleFont(titleFont);
        qchart->setMargins(QMargins(4, 2, 4, 2));
        chart.series = new QLineSeries;
        qchart->addSeries(chart.series);
        // One pixel wide, in the theme's colour (given on adding): the
        // theme's wider pen is stroked as a path, at several times the cost.
        QPen pen = chart.series->pen();
        pen.setWidth(1);
        pen.setCosmetic(true);
        chart.series->setPen(pen);
        chart.time = new QDateTimeAxis;
        chart.time->setFormat(QStringLiteral("HH:mm"));
        chart.time->setTickCount(6);
        chart.value = new QValueAxis;
        // The caption on top, where it has room; the unit on the axis.
        qchart->setTitle(QString::fromUtf8(spec(i).caption));
        chart.value->setTitleText(QString::fromUtf8(spec(i).unit));
        chart.value->setLabelFormat(QStringLiteral("%.%1f").arg(spec(i).decimals));
        qchart->addAxis(chart.time, Qt::AlignBottom);
        qchart->addAxis(chart.value, Qt::AlignLeft);
        chart.series->attachAxis(chart.time);
        chart.series->attachAxis(chart.value);
        // Left without antialiasing, as QChartView starts: it costs several
        // times as much on the software raster, for lines one pixel wide.
        auto *view = new QChartView(qchart, this);
        view->setMinimumHeight(110);
        layout->addWidget(view);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (Chart &chart : m_charts)
        chart.time->setRange(QDateTime::fromMSecsSinceEpoch(now - SPAN_MS), QDateTime::fromMSecsSinceEpoch(now));
    resize(540, 5 * 160);
}

void TrendWindow::addMeasurement(const Measurement &measurement, const QDateTime &at)
{
    m_pending.append({measurement, at});
    if (!m_apply.isActive())
        m_apply.start();
}

void TrendWindow::applyPending()
{
    if (m_pending.isEmpty())
        return;
    const qint64 newest = m_pending.constLast().second.toMSecsSinceEpoch();
    // The time axis moves in steps: each step leaves room on the right for
    // the readings of the next half minute, so that in between only the
    // lines are drawn anew and the axes keep their layout.
    const bool shift = newest > m_edge;
    if (shift)
        m_edge = newest + AHEAD_MS;
    const qint64 oldest = m_edge - AHEAD_MS - SPAN_MS;
    for (int i = 0; i < READINGS; ++i) {
        Chart &chart = m_charts[i];
        QList<QPointF> points = chart.series->points();
        for (const auto &[measurement, time] : std::as_const(m_pending))
            points.append({static_cast<qreal>(time.toMSecsSinceEpoch()), (measurement.*spec(i).reading).value()});
        const auto kept
            = std::find_if(points.begin(), points.end(), [oldest](const QPointF &p) { return p.x() >= oldest; });
        points.erase(points.begin(), kept);
        qreal low = points.constFirst().y();
        qreal high = low;
        for (const QPointF &point : std::as_const(points)) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        // The value axis moves only when the line leaves it or fills less
        // than a third of it; a flat line sits in a band of ten units of
        // its last decimal place.
        const qreal step = std::pow(10.0, -spec(i).decimals);
        const qreal span = std::max(high - low, step * 10);
        if (low < chart.value->min() || high > chart.value->max()
            || chart.value->max() - chart.value->min() > span * 3)
            chart.value->setRange(low - span / 2, high + span / 2);
        if (shift)
            chart.time->setRange(QDateTime::fromMSecsSinceEpoch(oldest), QDateTime::fromMSecsSinceEpoch(m_edge));
        chart.series->replace(points);
    }
    m_pending.clear();
}

QList<QPointF> TrendWindow::points(int reading) const
{
    return m_charts[reading].series->points();
}
