// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Centres a top-level window on the available area of its screen by its
// real frame. Qt places a window before the window manager has framed it,
// from a guess of the frame; this waits for the frame to arrive (or for a
// short settle where nothing frames the window) and then moves the frame
// once, after the first show.
class WindowCentring : public QObject
{
public:
    explicit WindowCentring(QWidget *window);

    // Where set before the window is framed, the window is placed by
    // `place` at that time instead of being centred alone (with a window
    // that goes beside it, say).
    void setPlacement(std::function<void()> place) { m_place = std::move(place); }
    // Whether the window has had its first placement.
    bool placed() const { return m_placed; }

    static constexpr int POLL_MS = 20;
    static constexpr int SETTLE_MS = 500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();

    QWidget *m_window;
    std::function<void()> m_place;
    bool m_placed = false;
    QTimer m_poll;
    QElapsedTimer m_shown;
};
