#include "ui/TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
struct ReadingInfo
{
    const char *label; // the main window's caption of the reading
    const char *unit;
    int decimals;
};
// In the order the window's measurement group lists them.
constexpr ReadingInfo READING_INFO[TrendWindow::READINGS] = {
    {"非标准状态流量", "m³/min", 2}, {"标准状态流量", "m³/min", 2}, {"压力", "kPa", 1}, {"温度", "℃", 1},
    {"氧气浓度", "%", 2},
};

std::array<Reading, TrendWindow::READINGS> inOrder(const Measurement &m)
{
    return {m.flowActual, m.flowStd, m.pressure, m.temperature, m.oxygen};
}
} // namespace

TrendWindow::TrendWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("测量趋势 - qelvo"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    for (int i = 0; i < READINGS; ++i) {
        Chart &chart = m_charts[i];
        auto *qchart = new QChart;
        qchart->legend()->hide();
        qchart->setMargins(QMargins(4, 2, 4, 2));
        chart.series = new QLineSeries;
        qchart->addSeries(chart.series);
        chart.time = new QDateTimeAxis;
        chart.time->setFormat(QStringLiteral("HH:mm"));
        chart.time->setTickCount(11);
        chart.value = new QValueAxis;
        chart.value->setTitleText(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(READING_INFO[i].label),
                                                                QString::fromUtf8(READING_INFO[i].unit)));
        chart.value->setLabelFormat(QStringLiteral("%.%1f").arg(READING_INFO[i].decimals));
        qchart->addAxis(chart.time, Qt::AlignBottom);
        qchart->addAxis(chart.value, Qt::AlignLeft);
        chart.series->attachAxis(chart.time);
        chart.series->attachAxis(chart.value);
        auto *view = new QChartView(qchart, this);
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(130);
        layout->addWidget(view);
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (Chart &chart : m_charts)
        chart.time->setRange(now.addMSecs(-SPAN_MS), now);
    resize(640, 5 * 150);
}

void TrendWindow::addMeasurement(const Measurement &measurement, const QDateTime &at)
{
    const qint64 now = at.toMSecsSinceEpoch();
    const qint64 oldest = now - SPAN_MS;
    const std::array<Reading, READINGS> readings = inOrder(measurement);
    for (int i = 0; i < READINGS; ++i) {
        Chart &chart = m_charts[i];
        chart.series->append(static_cast<qreal>(now), readings[i].value());
        int stale = 0;
        while (stale < chart.series->count() && chart.series->at(stale).x() < oldest)
            ++stale;
        if (stale > 0)
            chart.series->removePoints(0, stale);
        qreal low = readings[i].value();
        qreal high = low;
        for (const QPointF &point : chart.series->points()) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        // A flat line sits in the middle of a band one unit of its last
        // decimal place wide, at least.
        const qreal step = std::pow(10.0, -readings[i].decimals);
        const qreal margin = std::max((high - low) * 0.1, step * 5);
        chart.value->setRange(low - margin, high + margin);
        chart.time->setRange(QDateTime::fromMSecsSinceEpoch(oldest), at);
    }
}

QList<QPointF> TrendWindow::points(int reading) const
{
    return m_charts[reading].series->points();
}
