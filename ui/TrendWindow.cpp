// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The readings in the order the window's measurement group lists them,
// as indices into READING_TABLE.
constexpr int DISPLAY_ORDER[TrendWindow::READINGS] = {3, 4, 1, 2, 0};

const ReadingInfo &readingInfo(int chart)
{
    return READING_TABLE[DISPLAY_ORDER[chart]];
}

constexpr qint64 HALF_MINUTE_MS = 30 * 1000;
} // namespace

qreal TrendWindow::RoundStep(qreal span, int ticks)
{
    // The smallest of 1, 2 and 5 times a power of ten that puts no more
    // than `ticks` ticks on the span.
    const qreal rough = span / std::max(1, ticks - 1);
    const qreal power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const qreal factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough * (1 - 1e-9))
            return factor * power;
    }
    return 10 * power;
}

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
        // The layout's own margins around the chart's cost a low chart the
        // room its unit needs along the axis (144 dpi on a 768-high
        // screen); the background then fills the view to its square corners.
        qchart->layout()->setContentsMargins(0, 0, 0, 0);
        qchart->setBackgroundRoundness(0);
        chart.series = new QLineSeries;
        qchart->addSeries(chart.series);
        // One pixel wide, in the theme's colour (given on adding): the
        // theme's wider pen is stroked as a path, at several times the cost.
        QPen pen = chart.series->pen();
        pen.setWidth(1);
        pen.setCosmetic(true);
        chart.series->setPen(pen);
        chart.time = new QDateTimeAxis;
        // The span and its look-ahead are 21 half minutes and the edges fall
        // on half minutes: four ticks, 3.5 minutes apart, all on half minutes.
        chart.time->setFormat(QStringLiteral("HH:mm:ss"));
        chart.time->setTickCount(TIME_TICKS);
        chart.value = new QValueAxis;
        chart.value->setTickType(QValueAxis::TicksDynamic);
        chart.value->setTickAnchor(0);
        // The caption on top, where it has room; the unit on the axis.
        qchart->setTitle(QString::fromUtf8(readingInfo(i).caption));
        chart.value->setTitleText(QString::fromUtf8(readingInfo(i).unit));
        chart.value->setLabelFormat(QStringLiteral("%.%1f").arg(readingInfo(i).decimals));
        // The unit runs along the axis: in the labels' size rather than the
        // theme's larger title face, so that it fits a low chart whole.
        chart.value->setTitleFont(chart.value->labelsFont());
        qchart->addAxis(chart.time, Qt::AlignBottom);
        qchart->addAxis(chart.value, Qt::AlignLeft);
        chart.series->attachAxis(chart.time);
        chart.series->attachAxis(chart.value);
        // The theme's lines one pixel wide, drawn the same with a pen of no
        // width: the scene then finds their bounds without stroking each
        // one as a path, which it does for every line at every reading.
        for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(chart.time), static_cast<QAbstractAxis *>(chart.value)}) {
            QPen grid = axis->gridLinePen();
            grid.setWidth(0);
            axis->setGridLinePen(grid);
            QPen line = axis->linePen();
            line.setWidth(0);
            axis->setLinePen(line);
        }
        // Left without antialiasing, as QChartView starts: it costs several
        // times as much on the software raster, for lines one pixel wide.
        auto *view = new QChartView(qchart, this);
        // In lines of the face, so that a larger font gets taller charts:
        // a title, three value ticks and the time labels at the least.
        view->setMinimumHeight(7 * fontMetrics().height());
        layout->addWidget(view);
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_edge = (now / HALF_MINUTE_MS + 1) * HALF_MINUTE_MS;
    for (Chart &chart : m_charts) {
        chart.time->setRange(QDateTime::fromMSecsSinceEpoch(m_edge - AHEAD_MS - SPAN_MS),
                             QDateTime::fromMSecsSinceEpoch(m_edge));
        chart.value->setTickInterval(RoundStep(chart.value->max() - chart.value->min(), VALUE_TICKS));
    }
    const int line = fontMetrics().height();
    resize(std::max(540, 34 * line), 5 * 10 * line);
    // Narrower than that, the time labels run into each other.
    setMinimumWidth(26 * line);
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
        m_edge = (newest + AHEAD_MS + HALF_MINUTE_MS - 1) / HALF_MINUTE_MS * HALF_MINUTE_MS;
    const qint64 oldest = m_edge - AHEAD_MS - SPAN_MS;
    QList<QPointF> added;
    added.reserve(m_pending.size());
    for (int i = 0; i < READINGS; ++i) {
        Chart &chart = m_charts[i];
        added.clear();
        for (const auto &[measurement, time] : std::as_const(m_pending))
            added.append(
                {static_cast<qreal>(time.toMSecsSinceEpoch()), (measurement.*readingInfo(i).reading).value()});
        // The series takes the new points at its end and gives up those
        // before the window at its front: a replace of the whole list would
        // have every point mapped and the line laid out anew each time.
        // Read in place: a copy of the list held while the series changes
        // would have the series copy it whole.
        const QLineSeries &series = *chart.series;
        const qsizetype held = series.count();
        const auto before = [oldest](const QPointF &p) { return p.x() < oldest; };
        qsizetype gone = 0;
        while (gone < held && before(series.at(int(gone))))
            ++gone;
        // Only once all held points are gone can new ones be before the
        // window too (a clock set back).
        const qsizetype skipped
            = gone < held ? 0 : std::find_if_not(added.cbegin(), added.cend(), before) - added.cbegin();
        // Readings from before the window leave nothing to draw, and the
        // value axis as it is.
        if (gone == held && skipped == added.size()) {
            chart.series->clear();
            continue;
        }
        qreal low = gone < held ? series.at(int(gone)).y() : added.at(skipped).y();
        qreal high = low;
        for (qsizetype k = gone; k < held; ++k) {
            low = std::min(low, series.at(int(k)).y());
            high = std::max(high, series.at(int(k)).y());
        }
        for (qsizetype k = skipped; k < added.size(); ++k) {
            low = std::min(low, added.at(k).y());
            high = std::max(high, added.at(k).y());
        }
        if (gone)
            chart.series->removePoints(0, int(gone));
        // The value axis moves only when the line leaves it or fills less
        // than a third of it; a flat line sits in a band of ten units of
        // its last decimal place.
        const qreal step = std::pow(10.0, -readingInfo(i).decimals);
        const qreal span = std::max(high - low, step * 10);
        if (low < chart.value->min() || high > chart.value->max()
            || chart.value->max() - chart.value->min() > span * 3)
        {
            // The larger of the old and new steps goes first: the axis lays
            // out its ticks at each change, and the old small step over the
            // new wide range would be hundreds of thousands of them.
            const qreal newStep = RoundStep(2 * span + high - low, VALUE_TICKS);
            if (newStep > chart.value->tickInterval())
                chart.value->setTickInterval(newStep);
            chart.value->setRange(low - span / 2, high + span / 2);
            chart.value->setTickInterval(newStep);
        }
        if (shift)
            chart.time->setRange(QDateTime::fromMSecsSinceEpoch(oldest), QDateTime::fromMSecsSinceEpoch(m_edge));
        // After the axes, so that the new points are mapped once.
        for (qsizetype k = skipped; k < added.size(); ++k)
            chart.series->append(added.at(k));
    }
    m_pending.clear();
}

QList<QPointF> TrendWindow::points(int reading) const
{
    return m_charts[reading].series->points();
}
