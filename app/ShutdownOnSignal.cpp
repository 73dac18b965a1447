// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/ShutdownOnSignal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

// A raised stop signal becomes reject() calls on what is open. install() sets the window that
// stop() and the event filter work on, so it comes before either.
ShutdownOnSignal::ShutdownOnSignal(QObject *parent)
    : QObject(parent)
{
}

ShutdownOnSignal::~ShutdownOnSignal() = default;

bool ShutdownOnSignal::install(QDialog &window, QString &error)
{
    m_window = &window;
    if (!m_signals.install(error))
        return false;
    connect(&m_signals, &StopSignals::raised, this, [this] { stop(); });
    return true;
}

void ShutdownOnSignal::stop()
{
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == m_window)
            break;
        // Other modal widgets have no reject(); close() may be ignored, hence the visibility check
        // after it.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (modal->isVisible())
            break; // it refused; the window below cannot end before it
    }
    // A hidden window has no run to end yet, so the rejection waits for its Show event.
    if (m_window->isVisible())
        m_window->reject();
    else
        m_window->installEventFilter(this);
}

bool ShutdownOnSignal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // Removed first, so that a later Show does not reject the window again.
        m_window->removeEventFilter(this);
        // From inside its own loop, which then ends.
        QTimer::singleShot(0, m_window, &QDialog::reject);
    }
    return QObject::eventFilter(watched, event);
}
