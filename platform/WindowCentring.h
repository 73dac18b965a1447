// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Centres a top-level window on the available area of its screen by its
// real frame. Qt places a window before the window manager has framed it,
// from a guess of the frame; this waits for the frame to arrive (or for a
// short settle where nothing frames the window) and then moves the frame
// once, after the first show.
class WindowCentring : public QObject
{
public:
    explicit WindowCentring(QWidget *window);

    // A window that goes beside this one, to its right, `gap` pixels off:
    // where the screen is wide enough for both, the pair is centred
    // together rather than this window alone.
    void setCompanion(QWidget *companion, int gap);

    static constexpr int POLL_MS = 20;
    static constexpr int SETTLE_MS = 500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();

    QWidget *m_window;
    QPointer<QWidget> m_companion;
    int m_gap = 0;
    QTimer m_poll;
    QElapsedTimer m_shown;
};
