// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"
#include "ui/TrendFeed.h"

#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <array>

class QLineSeries;
class QDateTimeAxis;
class QValueAxis;

// --trend: the five readings over the last ten minutes (and up to half a
// minute more), one chart each, each with its own axis and unit, fed by
// the same decoded replies as the main window. Closing it leaves the main
// window as it is.
class TrendWindow : public QWidget, public TrendFeed
{
    Q_OBJECT

public:
    static constexpr qint64 SPAN_MS = 10 * 60 * 1000;
    static constexpr qint64 AHEAD_MS = 30 * 1000;
    static constexpr int READINGS = READING_COUNT;
    static constexpr int TIME_TICKS = 4;
    static constexpr int VALUE_TICKS = 5;

    // The tick step for a value axis over `span`: a round number, 1, 2 or
    // 5 times a power of ten, giving at most `ticks` ticks.
    static qreal RoundStep(qreal span, int ticks);

    explicit TrendWindow(QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    // Takes the reading and returns at once: the charts are drawn anew
    // once the poll step that decoded it has armed its next timer.
    void addMeasurement(const Measurement &measurement) override
    {
        addMeasurement(measurement, QDateTime::currentDateTime());
    }
    void addMeasurement(const Measurement &measurement, const QDateTime &at);
    // Puts what has come in since the last time into the charts.
    void applyPending();

    // For tests: the points a series holds now, oldest first.
    QList<QPointF> points(int reading) const;

private:
    struct Chart
    {
        QLineSeries *series = nullptr;
        QDateTimeAxis *time = nullptr;
        QValueAxis *value = nullptr;
    };
    std::array<Chart, READINGS> m_charts;
    QList<std::pair<Measurement, QDateTime>> m_pending;
    qint64 m_edge = 0; // the time axis' right end, ms since the epoch
    QTimer m_apply;
};
