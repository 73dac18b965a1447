// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/ScaledPicture.h"

#include <QEvent>
#include <QImage>
#include <QPushButton>

#include <cstdint>

class QPainter;
class WindowTimers;

// The push button of the whole program, drawn from a raised and a pressed
// face with its caption in blue. Qt's push button still decides about
// capture, the pushed state and the click; this class only draws and keeps
// its two flags.
class MyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MyButton(QWidget *parent = nullptr);
    ~MyButton() override;
    // Makes the owner-drawn buttons of a dialog template.
    static QWidget *Create(QWidget *parent);

    // Timer id 0 of the button's own window: watches for the pointer leaving.
    static constexpr std::uintptr_t TIMER_HOVER = 0;
    static constexpr int HOVER_PERIOD_MS = 100;

    // The "pointer has left" message. The hover timer posts it to the button
    // itself; posted by anyone else it has the same effect.
    static QEvent::Type MouseLeaveEvent();

    // Draws the whole button: fill, face stretched over the client area,
    // caption centred in the button's font.
    void DrawItem(QPainter &painter);
    void OnTimer(std::uintptr_t id);
    int OnMouseLeave();

    // Data model, in declaration order. Non-zero m_isUp draws the raised
    // face; non-zero m_mouseOut means no hover timer runs.
    QImage m_imgUp;
    QImage m_imgDown;
    std::int32_t m_isUp = 1;
    std::int32_t m_mouseOut = 1;

    // True where the platform cannot say where the pointer is once it is
    // off our windows (Wayland): there the widget's leave event also ends
    // the hover, as the timer would.
    bool m_leaveByEvent;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void pointerLeft();

    WindowTimers *m_timers;
    // The two faces at the button's size, scaled at the first draw after a
    // resize or a change of device pixel ratio.
    ScaledPicture m_scaledUp;
    ScaledPicture m_scaledDown;
};
