// SPDX-License-Identifier: GPL-3.0-or-later

// The trend's ticks: values on round numbers, times on whole or half
// minutes, whatever the readings and the time they came at.
#include "ui/TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QTest>
#include <QValueAxis>

#include <cmath>

namespace {
// Divides the step by its power of ten and accepts 1, 2 or 5: 500 gives 500 / 100 = 5. The 1e-9
// keeps an exact power of ten, whose logarithm may land just below a whole number, from being read
// as 10 of the decade beneath. Zero or a negative step ends in NaN and is refused.
bool isRound(qreal step)
{
    const qreal mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    return std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6;
}
} // namespace

class TrendTicksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundSteps_data();
    void roundSteps();
    void axesAfterReadings();
};

void TrendTicksTest::roundSteps_data()
{
    QTest::addColumn<qreal>("span");
    QTest::addColumn<qreal>("step");
    QTest::newRow("ten hundredths") << 0.1 << 0.05;
    QTest::newRow("one unit, a flat line of tenths") << 1.0 << 0.5;
    QTest::newRow("odd span") << 3.7 << 1.0;
    QTest::newRow("large") << 1234.0 << 500.0;
    // Steps of 2 would need 8.01 / 2 = 4.005 intervals, just over four, so the next round step, 5,
    // is expected.
    QTest::newRow("just above a round step") << 8.01 << 5.0;
}

void TrendTicksTest::roundSteps()
{
    QFETCH(qreal, span);
    QFETCH(qreal, step);
    QCOMPARE(TrendWindow::RoundStep(span, TrendWindow::VALUE_TICKS), step);
}

void TrendTicksTest::axesAfterReadings()
{
    TrendWindow trend;
    Measurement m;
    // After the window was made (its axis starts at that moment), seven
    // seconds and a quarter past a whole minute.
    QDateTime start = QDateTime::currentDateTime().addSecs(3600);
    // Starting 7250 ms off the minute means an axis that merely began at the first reading would
    // fail the remainder check below.
    start.setTime(QTime(start.time().hour(), start.time().minute(), 7, 250));
    for (int second = 0; second < 200; second += 7) {
        // The remainder makes pressure jump about, 1013 then 1090 at second 7, while oxygen falls
        // steadily, so the value axes meet both kinds of change.
        m.pressure = {1013 + (second * 37) % 91, 1};
        m.oxygen = {2090 - second, 2};
        trend.addMeasurement(m, start.addSecs(second));
        trend.applyPending();
        const QList<QChartView *> views = trend.findChildren<QChartView *>();
        QCOMPARE(views.size(), TrendWindow::READINGS);
        for (QChartView *view : views) {
            const auto *time = qobject_cast<QDateTimeAxis *>(view->chart()->axes(Qt::Horizontal).constFirst());
            const auto *value = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).constFirst());
            const qint64 from = time->min().toMSecsSinceEpoch(), to = time->max().toMSecsSinceEpoch();
            // A tick count of n spans n - 1 intervals.
            const qint64 tick = (to - from) / (time->tickCount() - 1);
            QCOMPARE(from % 30000, 0);
            QCOMPARE(tick % 30000, 0);
            QVERIFY2(isRound(value->tickInterval()), qPrintable(QString::number(value->tickInterval())));
            // The whole range must fit into the intervals between VALUE_TICKS ticks; 1e-9 absorbs
            // rounding in the division.
            QVERIFY((value->max() - value->min()) / value->tickInterval() <= TrendWindow::VALUE_TICKS - 1 + 1e-9);
        }
    }
}

QTEST_MAIN(TrendTicksTest)
#include "TrendTicksTest.moc"
