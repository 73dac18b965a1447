// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendPlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

TrendPlacement::TrendPlacement(QWidget &trend, QWidget &main) : QObject(&trend), m_trend(trend), m_main(main)
{
    main.installEventFilter(this);
}

void TrendPlacement::placeBeside(QWidget &trend, const QWidget &main)
{
    const QScreen *screen = main.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = main.frameGeometry();
    // On a low screen the trend is made as low as the screen, so that its
    // last chart is not cut off at the bottom; before the trend has a
    // frame of its own, the main window's stands in for it.
    const int trendDecoration = trend.frameGeometry().height() - trend.height();
    const int decoration = trendDecoration > 0 ? trendDecoration : frame.height() - main.height();
    if (trend.height() + decoration > room.height())
        trend.resize(trend.width(), std::max(trend.minimumSizeHint().height(), room.height() - decoration));
    const QSize size(trend.width() + frame.width() - main.width(), trend.height() + decoration);
    const int top = std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    if (frame.right() + GAP + size.width() <= room.right())
        trend.move(frame.right() + GAP, top);
    else if (frame.left() - GAP - size.width() >= room.left())
        trend.move(frame.left() - GAP - size.width(), top);
    else
        trend.move(room.left(), top);
}

void TrendPlacement::place()
{
    placeBeside(m_trend, m_main);
    m_placed = m_trend.pos();
}

void TrendPlacement::show()
{
    place();
    m_trend.show();
    m_trend.raise();
    place();
}

bool TrendPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_main && event->type() == QEvent::Move && m_main.isVisible()) {
        if (m_trend.isVisible() && m_trend.pos() != m_placed)
            m_main.removeEventFilter(this);
        else
            place();
    }
    return false;
}
