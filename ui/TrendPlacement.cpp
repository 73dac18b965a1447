// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendPlacement.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// Works out frame rectangles for the main and trend windows and moves the real windows to them.
// arrange() and show() get their rectangles from the static Arrange() and Beside(), which touch no
// window, apply them through moveFrame() and end in showTrend(). That starts a poll which calls
// settle() until the trend has a frame or the time limit has passed, and settle() then corrects
// the trend once. Sizes here include the window decoration.
constexpr int POLL_MS = 20;
constexpr int SETTLE_MS = 500;

// The trend as low as the room where that is lower, not below its least.
int trendHeight(const QRect &room, QSize trend, int minimum)
{
    // The minimum wins over the room: a 900 high trend in a 700 high room becomes 700, but with a
    // minimum of 800 it stays 800 and runs past the bottom.
    return std::max(std::min(trend.height(), room.height()), std::min(minimum, trend.height()));
}

// A top for a frame of that height: inside the room, the caption first.
int clampedTop(const QRect &room, int top, int height)
{
    return std::max(room.top(), std::min(top, room.bottom() + 1 - height));
}
} // namespace

TrendPlacement::Frames TrendPlacement::Arrange(const QRect &room, QSize main, QSize trend, int trendMinimumHeight)
{
    trend.setHeight(trendHeight(room, trend, trendMinimumHeight));
    const int high = std::max(main.height(), trend.height());
    const int top = std::max(room.top(), room.top() + (room.height() - high) / 2);
    Frames frames;
    const int pair = main.width() + GAP + trend.width();
    if (pair <= room.width()) {
        const int left = room.left() + (room.width() - pair) / 2;
        frames.main = QRect(QPoint(left, top), main);
        frames.trend = QRect(QPoint(left + main.width() + GAP, top), trend);
    } else {
        // As little overlap as the room allows.
        frames.main = QRect(QPoint(std::max(room.left(), room.right() + 1 - main.width()), top), main);
        // An 800 wide main window and a 540 wide trend in a 1280 wide room start at 480 and 0, so
        // they overlap by 60 pixels.
        frames.trend = QRect(room.topLeft(), trend);
        frames.trend.moveTop(top);
    }
    frames.trend.moveTop(clampedTop(room, frames.trend.top(), trend.height()));
    return frames;
}

QRect TrendPlacement::Beside(const QRect &room, const QRect &main, QSize trend, int trendMinimumHeight)
{
    trend.setHeight(trendHeight(room, trend, trendMinimumHeight));
    QRect frame(QPoint(room.left(), clampedTop(room, main.top(), trend.height())), trend);
    // QRect::right() is the last pixel inside, so the trend starts one past it plus the gap. Where
    // neither side has room, the frame keeps the room's left edge and may cover the main window.
    if (main.right() + GAP + trend.width() <= room.right())
        frame.moveLeft(main.right() + 1 + GAP);
    else if (main.left() - GAP - trend.width() >= room.left())
        frame.moveLeft(main.left() - GAP - trend.width());
    return frame;
}

TrendPlacement::TrendPlacement(QWidget &trend, QWidget &main) : QObject(&trend), m_trend(trend), m_main(main)
{
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &TrendPlacement::settle);
}

QSize TrendPlacement::trendFrame() const
{
    const QWindow *handle = m_trend.windowHandle();
    // No handle or all-zero margins means the trend is not framed yet, and its frame size would
    // lack the decoration.
    if (handle && handle->frameMargins() != QMargins())
        return m_trend.frameGeometry().size();
    return m_trend.size() + m_main.frameGeometry().size() - m_main.size();
}

int TrendPlacement::trendMinimumHeight() const
{
    return m_trend.minimumSizeHint().height() + trendFrame().height() - m_trend.height();
}

void TrendPlacement::moveFrame(QWidget &window, const QRect &frame)
{
    const QSize decoration = trendFrame() - m_trend.size();
    // resize() takes the size without decoration, so that is subtracted from the frame's height.
    // Only the trend is ever resized; the main window just moves.
    if (&window == &m_trend && frame.height() != trendFrame().height())
        m_trend.resize(m_trend.width(), frame.height() - decoration.height());
    // move() places the frame's top-left corner.
    window.move(frame.topLeft());
}

void TrendPlacement::arrange()
{
    const QScreen *screen = m_main.screen();
    if (screen) {
        const Frames frames = Arrange(screen->availableGeometry(), m_main.frameGeometry().size(), trendFrame(),
                                      trendMinimumHeight());
        moveFrame(m_main, frames.main);
        moveFrame(m_trend, frames.trend);
    }
    showTrend();
}

void TrendPlacement::show()
{
    if (const QScreen *screen = m_main.screen())
        moveFrame(m_trend, Beside(screen->availableGeometry(), m_main.frameGeometry(), trendFrame(),
                                  trendMinimumHeight()));
    showTrend();
}

void TrendPlacement::showTrend()
{
    m_trend.show();
    m_trend.raise();
    // Restarted at each show, since settle() measures its time limit from here.
    m_shown.start();
    m_poll.start();
}

void TrendPlacement::settle()
{
    // Its own frame may be a little taller than the main window's (a
    // resize grip): once it is known, the trend is brought back inside.
    const QWindow *handle = m_trend.windowHandle();
    const bool framed = handle && handle->frameMargins() != QMargins();
    // A window that never gets margins would otherwise keep the poll running for good.
    if (!framed && !m_shown.hasExpired(SETTLE_MS))
        return;
    m_poll.stop();
    const QScreen *screen = m_trend.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    QRect frame = m_trend.frameGeometry();
    frame.setHeight(trendHeight(room, frame.size(), trendMinimumHeight()));
    frame.moveTop(clampedTop(room, frame.top(), frame.height()));
    // The outer max keeps the left edge visible when the frame is wider than the room.
    frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
    if (frame != m_trend.frameGeometry())
        moveFrame(m_trend, frame);
}
