// SPDX-License-Identifier: GPL-3.0-or-later

// The trend and the main window on screens technicians have: side by side
// and centred as a pair where the room is wide enough, overlapping only
// where it is not, and never out of the room.
#include "ui/TrendPlacement.h"

#include <QTest>

namespace {
// Both windows as openbox frames them (a one-pixel border, a 20-pixel
// caption, the trend's resize grip), at 96 dpi.
constexpr QSize MAIN(812, 587);
constexpr QSize TREND(542, 725);
constexpr int TREND_LEAST = 520;
} // namespace

class TrendPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrange_data();
    void arrange();
    void beside_data();
    void beside();
};

void TrendPlacementTest::arrange_data()
{
    QTest::addColumn<QRect>("room");
    QTest::addColumn<QSize>("main");
    QTest::addColumn<QSize>("trend");
    QTest::addColumn<bool>("sideBySide");
    QTest::addColumn<int>("mainLeft");

    QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << MAIN << TREND << true << 2;
    QTest::newRow("1600x900") << QRect(0, 0, 1600, 900) << MAIN << TREND << true << 119;
    QTest::newRow("1920x1080 under a panel") << QRect(0, 30, 1920, 1050) << MAIN << TREND << true << 279;
    // 2732x1536 at scale 2: the room and the frames in Qt's own pixels.
    QTest::newRow("2732x1536 at scale 2") << QRect(0, 0, 1366, 768) << QSize(811, 577) << QSize(541, 713) << true << 3;
    QTest::newRow("second screen") << QRect(1920, 0, 1600, 900) << MAIN << TREND << true << 1920 + 119;
    QTest::newRow("1280x1024, too narrow") << QRect(0, 0, 1280, 1024) << MAIN << TREND << false << 1280 - 812;
    QTest::newRow("1024x600, narrow and low") << QRect(0, 0, 1024, 600) << MAIN << TREND << false << 1024 - 812;
}

void TrendPlacementTest::arrange()
{
    QFETCH(QRect, room);
    QFETCH(QSize, main);
    QFETCH(QSize, trend);
    QFETCH(bool, sideBySide);
    QFETCH(int, mainLeft);

    const TrendPlacement::Frames frames = TrendPlacement::Arrange(room, main, trend, TREND_LEAST);
    QCOMPARE(frames.main.size(), main);
    QCOMPARE(frames.trend.width(), trend.width());
    QCOMPARE(frames.trend.height(), std::max(TREND_LEAST, std::min(trend.height(), room.height())));
    QVERIFY2(room.contains(frames.trend), "the trend leaves the room");
    if (main.height() <= room.height())
        QVERIFY2(room.contains(frames.main), "the main window leaves the room");
    QCOMPARE(frames.main.left(), mainLeft);
    QCOMPARE(frames.main.top(), frames.trend.top());
    if (sideBySide) {
        QCOMPARE(frames.trend.left(), frames.main.right() + 1 + TrendPlacement::GAP);
        // Centred together: as much room on the left as on the right.
        const int leftRoom = frames.main.left() - room.left();
        const int rightRoom = room.right() - frames.trend.right();
        QVERIFY2(std::abs(leftRoom - rightRoom) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(leftRoom).arg(rightRoom)));
        const int high = std::max(main.height(), frames.trend.height());
        QVERIFY(std::abs((frames.main.top() - room.top()) - (room.bottom() + 1 - frames.main.top() - high)) <= 1);
    } else {
        // Each at its own edge, so that they overlap as little as they must.
        QCOMPARE(frames.trend.left(), room.left());
        QCOMPARE(frames.main.right(), room.right());
        QCOMPARE(frames.main.intersected(frames.trend).width(), main.width() + trend.width() - room.width());
    }
}

void TrendPlacementTest::beside_data()
{
    QTest::addColumn<QRect>("room");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<int>("trendLeft");

    QTest::newRow("room on the right") << QRect(0, 0, 1920, 1080) << QRect(QPoint(100, 400), MAIN) << 100 + 812 + 8;
    QTest::newRow("room on the left only") << QRect(0, 0, 1920, 1080) << QRect(QPoint(1000, 50), MAIN) << 1000 - 8 - 542;
    QTest::newRow("room on neither side") << QRect(0, 0, 1366, 768) << QRect(QPoint(277, 90), MAIN) << 0;
}

void TrendPlacementTest::beside()
{
    QFETCH(QRect, room);
    QFETCH(QRect, main);
    QFETCH(int, trendLeft);

    const QRect trend = TrendPlacement::Beside(room, main, TREND, TREND_LEAST);
    QCOMPARE(trend.left(), trendLeft);
    QCOMPARE(trend.size(), TREND);
    // Level with the main window, or as high as keeps its bottom inside.
    QCOMPARE(trend.top(), std::min(main.top(), room.bottom() + 1 - TREND.height()));
    QVERIFY(room.contains(trend));
}

QTEST_GUILESS_MAIN(TrendPlacementTest)
#include "TrendPlacementTest.moc"
