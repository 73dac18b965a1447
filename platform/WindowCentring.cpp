// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WindowCentring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

WindowCentring::WindowCentring(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &WindowCentring::poll);
    window->installEventFilter(this);
}

void WindowCentring::setCompanion(QWidget *companion, int gap)
{
    m_companion = companion;
    m_gap = gap;
}

bool WindowCentring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        m_window->removeEventFilter(this);
        m_shown.start();
        m_poll.start();
    }
    return false;
}

void WindowCentring::poll()
{
    const QWindow *handle = m_window->windowHandle();
    const bool framed = handle && handle->frameMargins() != QMargins();
    if (!framed && !m_shown.hasExpired(SETTLE_MS))
        return;
    m_poll.stop();
    const QRect available = m_window->screen()->availableGeometry();
    QRect frame = m_window->frameGeometry();
    // The companion's frame, where it has none yet, as wide as this
    // window's decoration makes it.
    QRect pair = frame;
    if (m_companion) {
        const int decoration = frame.width() - m_window->width();
        const int companion = std::max(m_companion->frameGeometry().width(), m_companion->width() + decoration);
        if (frame.width() + m_gap + companion <= available.width())
            pair.setWidth(frame.width() + m_gap + companion);
    }
    pair.moveCenter(available.center());
    frame.moveTopLeft(pair.topLeft());
    // On a screen smaller than the window the caption stays reachable.
    m_window->move(qMax(frame.left(), available.left()), qMax(frame.top(), available.top()));
}
