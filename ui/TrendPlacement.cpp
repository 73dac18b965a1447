// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendPlacement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// settle() runs at this period until the trend's frame margins are known, or until SETTLE_MS has
// passed where none are reported.
constexpr int POLL_MS = 20;
constexpr int SETTLE_MS = 500;

// The trend as low as the room where that is lower, not below its least.
int trendHeight(const QRect &room, QSize trend, int least)
{
    // The least is capped at the trend's own height, so it never makes the trend taller: a trend
    // of 900 with a least of 400 gets 700 in a room of 700, and 400 in a room of 300.
    return std::max(std::min(trend.height(), room.height()), std::min(least, trend.height()));
}

// A top for a frame of that height: inside the room, the caption first.
int clampedTop(const QRect &room, int top, int height)
{
    // QRect's bottom() is the last row inside, hence the + 1. The outer max wins for a frame
    // taller than the room, which then runs off at the bottom.
    return std::max(room.top(), std::min(top, room.bottom() + 1 - height));
}
} // namespace

TrendPlacement::Frames TrendPlacement::Beside(const QRect &room, const QRect &main, QSize trend, QSize trendLeast,
                                              const QRect &keep)
{
    const int least = std::min(trendLeast.width(), trend.width());
    trend.setHeight(trendHeight(room, trend, trendLeast.height()));
    // Negative where the main window nearly fills the room or is wider than it; the edge placement
    // below then applies.
    const int beside = room.width() - main.width() - GAP;
    Frames frames{main, QRect(QPoint(room.left(), clampedTop(room, main.top(), trend.height())), trend)};
    if (beside >= least) {
        const int width = std::min(trend.width(), beside);
        frames.trend.setWidth(width);
        const int rightOf = main.right() + 1 + GAP;
        const int leftOf = main.left() - GAP - width;
        if (rightOf + width - 1 <= room.right()) {
            frames.trend.moveLeft(rightOf);
        } else if (leftOf >= room.left()) {
            frames.trend.moveLeft(leftOf);
        } else {
            // The main window makes room, on the side where it moves less.
            const int toLeft = room.right() + 1 - width - GAP - main.width();
            const int toRight = room.left() + width + GAP;
            const bool left = main.left() - toLeft <= toRight - main.left();
            frames.main.moveLeft(left ? toLeft : toRight);
            frames.trend.moveLeft(left ? frames.main.right() + 1 + GAP : room.left());
        }
        return frames;
    }
    // Each at its own edge, the trend over the wider of the main window's
    // margins beside its lamps and boxes.
    frames.trend.setWidth(least);
    // Without a `keep` both margins are 0, and main goes left, the trend right.
    const int leftMargin = keep.isNull() ? 0 : keep.left();
    const int rightMargin = keep.isNull() ? 0 : main.width() - 1 - keep.right();
    if (leftMargin > rightMargin) {
        frames.main.moveRight(room.right());
        frames.trend.moveLeft(room.left());
    } else {
        frames.main.moveLeft(room.left());
        frames.trend.moveRight(room.right());
    }
    return frames;
}

TrendPlacement::Frames TrendPlacement::Arrange(const QRect &room, QSize main, QSize trend, QSize trendLeast,
                                               const QRect &keep)
{
    const int high = std::max(main.height(), trendHeight(room, trend, trendLeast.height()));
    // The lower bound is capped at the trend's width because std::clamp needs its bounds in order.
    const int width = std::clamp(room.width() - main.width() - GAP, std::min(trendLeast.width(), trend.width()),
                                 trend.width());
    const int pair = main.width() + GAP + width;
    // Main takes the left of the centred pair, so Beside finds the room on its right: 1000 + 8 +
    // 600 in 1920 puts main at 156 and the trend at 1164. A pair too wide starts at the room's
    // left edge.
    const QPoint at(std::max(room.left(), room.left() + (room.width() - pair) / 2),
                    std::max(room.top(), room.top() + (room.height() - high) / 2));
    return Beside(room, QRect(at, main), trend, trendLeast, keep);
}

TrendPlacement::TrendPlacement(QWidget &trend, QWidget &main, const QRect &keep)
    : QObject(&trend), m_trend(trend), m_main(main), m_keep(keep), m_poll(this) // a child: its end can be followed
{
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &TrendPlacement::settle);
}

QSize TrendPlacement::trendFrame() const
{
    const QWindow *handle = m_trend.windowHandle();
    if (handle && handle->frameMargins() != QMargins())
        return m_trend.frameGeometry().size();
    // Main's frame size less its client size is the decoration's share.
    return m_trend.size() + m_main.frameGeometry().size() - m_main.size();
}

QSize TrendPlacement::trendLeast() const
{
    const QSize least = m_trend.minimumSize().expandedTo(m_trend.minimumSizeHint());
    return least + trendFrame() - m_trend.size();
}

QRect TrendPlacement::keepInFrame() const
{
    if (m_keep.isNull())
        return {};
    // Shifts by the left border and the caption: with 4 and 30 pixels, a corner at (10, 10)
    // becomes (14, 40).
    return m_keep.translated(m_main.geometry().topLeft() - m_main.frameGeometry().topLeft());
}

void TrendPlacement::moveFrame(QWidget &window, const QRect &frame)
{
    // Only the trend is ever resized. resize() takes the client size, so the decoration comes off
    // first.
    if (&window == &m_trend && frame.size() != trendFrame())
        m_trend.resize(frame.size() - (trendFrame() - m_trend.size()));
    // move() places the frame's top-left corner.
    window.move(frame.topLeft());
}

void TrendPlacement::place(const Frames &frames)
{
    if (frames.main != m_main.frameGeometry())
        moveFrame(m_main, frames.main);
    moveFrame(m_trend, frames.trend);
}

void TrendPlacement::arrange()
{
    if (const QScreen *screen = m_main.screen())
        place(Arrange(screen->availableGeometry(), m_main.frameGeometry().size(), trendFrame(), trendLeast(),
                      keepInFrame()));
    showTrend();
}

void TrendPlacement::show()
{
    if (const QScreen *screen = m_main.screen())
        place(Beside(screen->availableGeometry(), m_main.frameGeometry(), trendFrame(), trendLeast(), keepInFrame()));
    showTrend();
}

void TrendPlacement::showTrend()
{
    m_trend.show();
    m_trend.raise();
    // Restarted at each show, so settle() gets its full wait again.
    m_shown.start();
    m_poll.start();
}

void TrendPlacement::settle()
{
    // Its own frame may be a little taller than the main window's (a
    // resize grip): once it is known, the trend is brought back inside.
    const QWindow *handle = m_trend.windowHandle();
    const bool framed = handle && handle->frameMargins() != QMargins();
    if (!framed && !m_shown.hasExpired(SETTLE_MS))
        return;
    // Stopped before anything can return, so the correction is made at most once per show and a
    // later move by the user stays.
    m_poll.stop();
    const QScreen *screen = m_trend.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect frame = m_trend.frameGeometry();
    frame.setHeight(trendHeight(room, frame.size(), trendLeast().height()));
    frame.moveTop(clampedTop(room, frame.top(), frame.height()));
    // As with the top, the left edge wins where the frame is wider than the room; the width is
    // left alone.
    frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
    if (frame != m_trend.frameGeometry())
        moveFrame(m_trend, frame);
}
