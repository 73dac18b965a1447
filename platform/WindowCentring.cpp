// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WindowCentring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

// Waits for the window's first show, then polls every 20 ms until the frame has margins or 500 ms
// have passed, and places the window once.
WindowCentring::WindowCentring(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_poll.setInterval(POLL_MS);
    connect(&m_poll, &QTimer::timeout, this, &WindowCentring::poll);
    window->installEventFilter(this);
}

bool WindowCentring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // Later shows must not start the wait again and move the window.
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
    // Set before m_place runs, so placed() is already true inside it.
    m_placed = true;
    if (m_place) {
        m_place();
        return;
    }
    const QRect available = m_window->screen()->availableGeometry();
    QRect frame = m_window->frameGeometry();
    // A frame 1000 wide on 800 available from 0 gets left -100, which is raised to 0 below.
    frame.moveCenter(available.center());
    // On a screen smaller than the window the caption stays reachable.
    m_window->move(qMax(frame.left(), available.left()), qMax(frame.top(), available.top()));
}
