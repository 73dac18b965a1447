// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/LampPanel.h"

#include "platform/DialogTemplate.h"

#include <QPainter>

namespace {
// The column is laid out for a 96-dpi font and grows with the dialog units.
QPoint cellOrigin(int channel)
{
    // Offset and pitch are summed before scaling: lamp 2 sits at the scaled value of 277 + 2 * 41
    // = 359.
    return {FontScaled(LampPanel::LAMP_X), FontScaled(LampPanel::LAMP_TOP + LampPanel::LAMP_PITCH * channel)};
}
} // namespace

QRect LampPanel::LampRect(const QImage &green, int channel)
{
    // The division truncates before the font scaling: a width of 64 gives 128 / 5 = 25.
    const unsigned width = (static_cast<unsigned>(green.width()) * 2u) / 5u;
    const unsigned height = (static_cast<unsigned>(green.height()) * 2u) / 5u;
    return QRect(cellOrigin(channel), QSize(FontScaled(static_cast<int>(width)), FontScaled(static_cast<int>(height))));
}

void LampPanel::SetPictures(const QImage &green, const QImage &red, const QImage &yellow)
{
    // The green picture alone sets the cell, and the other two are fitted to it. Resetting m_shown
    // makes Changing report every cell until it is drawn again.
    m_cell = LampRect(green, 0).size();
    m_green = ScaledPicture(green, m_cell);
    m_red = ScaledPicture(red, m_cell);
    m_yellow = ScaledPicture(yellow, m_cell);
    m_shown.fill(Shown::Unknown);
}

QRect LampPanel::CellRect(int channel) const
{
    return QRect(cellOrigin(channel), m_cell);
}

LampPanel::Shown LampPanel::Wanted(Blink blink, std::int32_t state) const
{
    Shown wanted = Shown::Empty;
    if (state == LAMP_GREEN)
        wanted = Shown::Green;
    else if (state == LAMP_BLINK && blink != Blink::None)
        wanted = blink == Blink::Red ? Shown::Red : Shown::Yellow;
    // A picture that did not load draws nothing: the cell stays empty.
    const ScaledPicture *picture = PictureOf(wanted);
    // PictureOf gives null for Empty, which passes through unchanged.
    return picture && picture->isNull() ? Shown::Empty : wanted;
}

const ScaledPicture *LampPanel::PictureOf(Shown shown) const
{
    switch (shown) {
    case Shown::Green:
        return &m_green;
    case Shown::Red:
        return &m_red;
    case Shown::Yellow:
        return &m_yellow;
    default:
        return nullptr;
    }
}

void LampPanel::Draw(QPainter &painter, const QRegion &region, Blink blink, const QBrush &background,
                     const std::array<std::int32_t, CHANNEL_COUNT> &states)
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const QRect cell = CellRect(i);
        if (!region.intersects(cell))
            continue;
        // The whole cell is filled and drawn even when the region touches only part of it.
        painter.fillRect(cell, background);
        const Shown wanted = Wanted(blink, states[i]);
        if (const ScaledPicture *picture = PictureOf(wanted))
            picture->draw(painter, cell.topLeft());
        // Only a cell lying wholly inside the region is recorded as drawn. Wanted never returns
        // Unknown, so a partly covered cell always differs in Changing and is repainted at the
        // next tick.
        m_shown[i] = QRegion(cell).subtracted(region).isEmpty() ? wanted : Shown::Unknown;
    }
}

QRegion LampPanel::Changing(Blink blink, const std::array<std::int32_t, CHANNEL_COUNT> &states) const
{
    QRegion cells;
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        // A steady green lamp already on screen compares equal and stays out of the region, while
        // a blinking one enters it when the colour turns.
        if (m_shown[i] != Wanted(blink, states[i]))
            cells += CellRect(i);
    }
    return cells;
}
