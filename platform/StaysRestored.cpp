// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/StaysRestored.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

StaysRestored::StaysRestored(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

bool StaysRestored::eventFilter(QObject *watched, QEvent *event)
{
    // Restored after the window manager has finished minimising it: a
    // state changed back inside its own change is lost on some of them.
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized())
        QTimer::singleShot(0, this, &StaysRestored::restore);
    return false;
}

void StaysRestored::restore()
{
    if (!m_window->isMinimized() || !m_window->isVisible())
        return;
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
