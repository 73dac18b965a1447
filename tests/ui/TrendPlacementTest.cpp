// SPDX-License-Identifier: GPL-3.0-or-later

// The trend and the main window on screens technicians have: side by side
// where they fit, the trend narrower where only that fits, the main window
// moved aside where it must, and never the trend over a lamp or a box
// where the room allows it.
#include "ui/TrendPlacement.h"

#include <QTest>

namespace {
// Both windows as openbox frames them (a one-pixel border, a 20-pixel
// caption, the trend's resize grip), at 96 dpi; the lamps and boxes in the
// main frame's own pixels.
constexpr QSize MAIN(812, 587);
constexpr QSize TREND(542, 725);
constexpr QSize TREND_LEAST(366, 520);
constexpr QRect KEEP(38, 62, 756, 492);
// 144 dpi on 1920x1080, in Qt's own pixels: a room of 1280x720.
constexpr QSize MAIN_144(811, 579);
constexpr QSize TREND_144(541, 714);
} // namespace

class TrendPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
};

void TrendPlacementTest::placement_data()
{
    QTest::addColumn<QRect>("room");
    QTest::addColumn<QRect>("main"); // at 0,0: opened together, else where it stands
    QTest::addColumn<QSize>("trend");
    QTest::addColumn<QRect>("mainAfter");
    QTest::addColumn<QRect>("trendAfter");
    QTest::addColumn<bool>("hidesNothing");

    const auto at = [](int x, int y, QSize size) { return QRect(QPoint(x, y), size); };

    QTest::newRow("1366x768, opened together") << QRect(0, 0, 1366, 768) << at(0, 0, MAIN) << TREND
                                               << at(2, 21, MAIN) << at(822, 21, TREND) << true;
    // 2732x1536 at scale 2: the room and the frames in Qt's own pixels.
    QTest::newRow("2732x1536 at scale 2") << QRect(0, 0, 1366, 768) << at(0, 0, QSize(811, 577)) << QSize(541, 713)
                                          << at(3, 27, QSize(811, 577)) << at(822, 27, QSize(541, 713)) << true;
    QTest::newRow("1920x1080 at 144 dpi: the trend narrower")
        << QRect(0, 0, 1280, 720) << at(0, 0, MAIN_144) << TREND_144 << at(0, 3, MAIN_144)
        << at(819, 3, QSize(461, 714)) << true;
    QTest::newRow("1920x1080 under a panel") << QRect(0, 30, 1920, 1050) << at(0, 0, MAIN) << TREND
                                             << at(279, 192, MAIN) << at(1099, 192, TREND) << true;
    QTest::newRow("second screen") << QRect(1920, 0, 1600, 900) << at(0, 0, MAIN) << TREND << at(2039, 87, MAIN)
                                   << at(2859, 87, TREND) << true;
    QTest::newRow("1280x1024: the trend narrower") << QRect(0, 0, 1280, 1024) << at(0, 0, MAIN) << TREND
                                                   << at(0, 149, MAIN) << at(820, 149, QSize(460, 725)) << true;
    QTest::newRow("1160 wide: over the margin left of the boxes")
        << QRect(0, 0, 1160, 870) << at(0, 0, MAIN) << TREND << at(348, 72, MAIN) << at(0, 72, QSize(366, 725))
        << true;
    QTest::newRow("1024x600: as little over it as can be")
        << QRect(0, 0, 1024, 600) << at(0, 0, MAIN) << TREND << at(212, 0, MAIN) << at(0, 0, QSize(366, 600))
        << false;

    // Ctrl+T with the main window where it stands.
    QTest::newRow("room on the right") << QRect(0, 0, 1920, 1080) << at(100, 400, MAIN) << TREND
                                       << at(100, 400, MAIN) << at(920, 355, TREND) << true;
    QTest::newRow("room on the left only") << QRect(0, 0, 1920, 1080) << at(1000, 50, MAIN) << TREND
                                           << at(1000, 50, MAIN) << at(450, 50, TREND) << true;
    QTest::newRow("1366x768, centred: the main window makes room")
        << QRect(0, 0, 1366, 768) << at(277, 90, MAIN) << TREND << at(4, 90, MAIN) << at(824, 43, TREND) << true;
    QTest::newRow("1366x768, right of centre: it moves right")
        << QRect(0, 0, 1366, 768) << at(500, 90, MAIN) << TREND << at(550, 90, MAIN) << at(0, 43, TREND) << true;
    QTest::newRow("144 dpi on 1920x1080, centred")
        << QRect(0, 0, 1280, 720) << at(234, 70, MAIN_144) << TREND_144 << at(0, 70, MAIN_144)
        << at(819, 6, QSize(461, 714)) << true;
}

void TrendPlacementTest::placement()
{
    QFETCH(QRect, room);
    QFETCH(QRect, main);
    QFETCH(QSize, trend);
    QFETCH(QRect, mainAfter);
    QFETCH(QRect, trendAfter);
    QFETCH(bool, hidesNothing);

    const bool together = main.topLeft() == QPoint();
    const TrendPlacement::Frames frames = together
        ? TrendPlacement::Arrange(room, main.size(), trend, TREND_LEAST, KEEP)
        : TrendPlacement::Beside(room, main, trend, TREND_LEAST, KEEP);
    QCOMPARE(frames.main, mainAfter);
    QCOMPARE(frames.trend, trendAfter);
    QVERIFY2(room.contains(frames.trend), "the trend leaves the room");
    QVERIFY2(room.contains(frames.main), "the main window leaves the room");
    const QRect covered = frames.trend & KEEP.translated(frames.main.topLeft());
    QCOMPARE(covered.isEmpty(), hidesNothing);
}

QTEST_GUILESS_MAIN(TrendPlacementTest)
#include "TrendPlacementTest.moc"
