// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>
#include <QElapsedTimer>

class QWidget;

// Where the trend window goes. Opened with the main window, the two are
// placed together once the main window has its frame: side by side and
// centred as a pair where the screen is wide enough, else each at its own
// edge of the screen, the trend over the main window's readings (which it
// shows too) rather than over its buttons. Opened later, the trend goes
// beside the main window where that stands. Either way the trend is never
// taller than the screen's room, and once framed it is moved back inside.
class TrendPlacement : public QObject
{
public:
    static constexpr int GAP = 8;

    struct Frames
    {
        QRect main;
        QRect trend;
    };
    // Both frames on `room` (a screen's available geometry), from the
    // frames' sizes; the trend is made lower down to `trendMinimumHeight`
    // where the room is lower than it.
    static Frames Arrange(const QRect &room, QSize main, QSize trend, int trendMinimumHeight);
    // The trend's frame beside the main window's frame where it stands.
    static QRect Beside(const QRect &room, const QRect &main, QSize trend, int trendMinimumHeight);

    TrendPlacement(QWidget &trend, QWidget &main);

    // Places both windows and shows the trend; for the main window's
    // first placement, once it is framed.
    void arrange();
    // Shows the trend beside the main window where it is now.
    void show();

private:
    // The trend's frame size: before it has a frame of its own, the main
    // window's decoration stands in for its own.
    QSize trendFrame() const;
    int trendMinimumHeight() const;
    void moveFrame(QWidget &window, const QRect &frame);
    void showTrend();
    void settle();

    QWidget &m_trend;
    QWidget &m_main;
    QTimer m_poll;
    QElapsedTimer m_shown;
};
