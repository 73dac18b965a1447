// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's look: fonts and colours by control id, the logo, the
// group icons and the lamp column with its two-phase blink. Members of the
// main window, which owns the pictures and the lamp states.
#include "app/CQelvoDlg.h"

#include "platform/DialogTemplate.h"
#include "ui/MyButton.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int BLINK_PERIOD_MS = 1000;
// The single-precision 0.3 of the logo scale, multiplied in double.
constexpr double LOGO_SCALE = static_cast<double>(0.3f);
constexpr int LAMP_X = 140;
constexpr int LAMP_TOP = 277;
constexpr int LAMP_PITCH = 41;
constexpr int STANDARD_ICON_SIZE = 32;

int scaled(int pixels)
{
    return static_cast<int>(pixels * LOGO_SCALE);
}

// A rectangle given by left, top, right and bottom, right and bottom
// excluded, as the fills take it.
QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void giveFont(QWidget *control, const QFont &font)
{
    if (control)
        control->setFont(font);
}
} // namespace

QRect CQelvoDlg::LampRect(int channel) const
{
    const unsigned width = (static_cast<unsigned>(m_imgLampGreen.width()) * 2u) / 5u;
    const unsigned height = (static_cast<unsigned>(m_imgLampGreen.height()) * 2u) / 5u;
    return QRect(LAMP_X, LAMP_TOP + LAMP_PITCH * channel, static_cast<int>(width), static_cast<int>(height));
}

void CQelvoDlg::ApplyFonts()
{
    // Given once, in the state that every paint of the window leaves them.
    giveFont(m_staticTitle, m_fontTitle);
    for (int id = 1028; QWidget *control = GetDlgItem(id); ++id) {
        if (id < 1033 || id > 1036) // the units keep the template font
            control->setFont(m_fontLabel);
    }
    for (int id = 1009; QWidget *control = GetDlgItem(id); ++id)
        control->setFont(m_fontLabel);
    for (int id : {1021, 1023, 1024, 1025, 1026, 1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018})
        giveFont(GetDlgItem(id), m_fontValue);
}

void CQelvoDlg::paintEvent(QPaintEvent *)
{
    OnPaint();
}

void CQelvoDlg::OnPaint()
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (m_tickPicture) {
        // A blink tick redraws the lamp cells and nothing else.
        DrawLamps(painter, m_tickPicture);
        return;
    }

    if (isMinimized()) {
        const int x = (width() - STANDARD_ICON_SIZE + 1) / 2;
        const int y = (height() - STANDARD_ICON_SIZE + 1) / 2;
        m_hIcon.paint(&painter, x, y, STANDARD_ICON_SIZE, STANDARD_ICON_SIZE);
        return;
    }

    // Title band: screen rectangles of the title and of the outer frame,
    // their difference used as client coordinates unchanged.
    if (m_staticTitle) {
        const QRect title(m_staticTitle->mapToGlobal(QPoint(0, 0)), m_staticTitle->size());
        const QRect frame = frameGeometry();
        painter.fillRect(edges(title.left() - frame.left(), title.top() - frame.top(),
                               title.left() + title.width() - frame.left(),
                               title.top() + title.height() - frame.top() - 20),
                         m_brushBkgnd);
    }

    // Logo, scaled by 0.3; its clear rectangle ends two rows short.
    const int logoWidth = scaled(m_imgLogo.width());
    const int logoHeight = scaled(m_imgLogo.height());
    painter.fillRect(edges(80, 8, 80 + logoWidth, 6 + logoHeight), m_brushBkgnd);
    if (!m_imgLogo.isNull())
        painter.drawImage(QRect(80, 8, logoWidth, logoHeight), m_imgLogo);

    // The three group icons share the square derived from the logo.
    const int side = logoHeight;
    const std::pair<int, const QImage *> icons[] = {
        {40, &m_imgMeasureIcon}, {250, &m_imgStatusIcon}, {520, &m_imgCalibIcon}};
    for (const auto &[x, image] : icons) {
        painter.fillRect(edges(x, 200, x + side, 200 + side), m_brushBkgnd);
        if (!image->isNull())
            painter.drawImage(QRect(x, 200, side, side), *image);
    }

    // No blink picture in a paint: a blinking lamp stays empty until the
    // next tick.
    DrawLamps(painter, nullptr);
}

void CQelvoDlg::DrawLamps(QPainter &painter, const QImage *blinkPicture)
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const QRect cell = LampRect(i);
        painter.fillRect(cell, m_brushBkgnd);
        const QImage *picture = nullptr;
        if (m_lampState[i] == LAMP_GREEN)
            picture = &m_imgLampGreen;
        else if (m_lampState[i] == LAMP_BLINK)
            picture = blinkPicture;
        if (picture && !picture->isNull())
            painter.drawImage(cell, *picture);
    }
}

void CQelvoDlg::OnBlink(TimerId id)
{
    KillTimer(id);
    const bool phaseA = id == TIMER_BLINK_A;
    m_tickPicture = phaseA ? &m_imgLampRed : &m_imgLampYellow;
    QRegion cells;
    for (int i = 0; i < CHANNEL_COUNT; ++i)
        cells += LampRect(i);
    repaint(cells);
    m_tickPicture = nullptr;
    m_blinkTimer = SetTimer(phaseA ? TIMER_BLINK_B : TIMER_BLINK_A, BLINK_PERIOD_MS);
}
