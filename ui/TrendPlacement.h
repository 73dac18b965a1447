// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>
#include <QElapsedTimer>

class QWidget;

// Where the trend window goes: beside the main window, never over its
// lamps and boxes where the screen allows it. Opened with the main window,
// the two are placed together, centred as a pair, once the main window has
// its frame; opened later, the trend goes beside the main window where that
// stands, and the main window moves aside only where it must. Either way
// the trend is never taller than the screen's room, and once framed it is
// moved back inside.
class TrendPlacement : public QObject
{
public:
    static constexpr int GAP = 8;

    struct Frames
    {
        QRect main;
        QRect trend;
    };
    // The rule, on a screen's available geometry `room`, for frames:
    // - the trend is as high as the room where that is lower than its own
    //   height, and no lower than its least;
    // - where its own width fits beside the main window, it has it; where
    //   only less fits, it is narrower, down to its least;
    // - it goes beside the main window where that stands, or the main
    //   window moves the least way that makes room;
    // - where the two cannot stand side by side, each goes to its own edge
    //   of the room and the trend covers the main window only outside
    //   `keep` (the lamps and boxes, in the main frame's own pixels), or as
    //   little of it as it can.
    static Frames Beside(const QRect &room, const QRect &main, QSize trend, QSize trendLeast, const QRect &keep);
    // The same for the first placement: the pair centred in the room.
    static Frames Arrange(const QRect &room, QSize main, QSize trend, QSize trendLeast, const QRect &keep);

    // `keep` is what of the main window the trend should leave in view, in
    // the main window's client pixels.
    TrendPlacement(QWidget &trend, QWidget &main, const QRect &keep);

    // Places both windows and shows the trend; for the main window's
    // first placement, once it is framed.
    void arrange();
    // Shows the trend beside the main window where it is now.
    void show();

private:
    // The trend's frame size: before it has a frame of its own, the main
    // window's decoration stands in for its own.
    QSize trendFrame() const;
    QSize trendLeast() const;
    // `keep` in the main frame's own pixels.
    QRect keepInFrame() const;
    void place(const Frames &frames);
    void moveFrame(QWidget &window, const QRect &frame);
    void showTrend();
    void settle();

    QWidget &m_trend;
    QWidget &m_main;
    QRect m_keep;
    QTimer m_poll;
    QElapsedTimer m_shown;
};
