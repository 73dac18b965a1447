// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Where the trend window goes: beside the main window, right or else
// left, where its screen has room; otherwise at the screen's left edge,
// over the main window's readings (which the trend shows too) rather than
// over its buttons. The window manager places the main window after it
// shows, and the window centres itself (with the trend, where both fit)
// once it knows its frame: the trend follows the main window's moves
// until the technician moves the trend.
class TrendPlacement : public QObject
{
public:
    static constexpr int GAP = 8;

    TrendPlacement(QWidget &trend, QWidget &main);

    void place();
    // Shown where it belongs: placed before, and once more after it shows,
    // when its frame may be known.
    void show();

    // The trend's place beside main's frame on a screen of that room.
    static void placeBeside(QWidget &trend, const QWidget &main);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_trend;
    QWidget &m_main;
    QPoint m_placed;
};
