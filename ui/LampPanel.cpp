// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/LampPanel.h"

#include <QPainter>

QRect LampPanel::LampRect(const QImage &green, int channel)
{
    const unsigned width = (static_cast<unsigned>(green.width()) * 2u) / 5u;
    const unsigned height = (static_cast<unsigned>(green.height()) * 2u) / 5u;
    return QRect(LAMP_X, LAMP_TOP + LAMP_PITCH * channel, static_cast<int>(width), static_cast<int>(height));
}

void LampPanel::Draw(QPainter &painter, const QImage &green, const QImage *blinkPicture, const QBrush &background,
                     const std::array<std::int32_t, CHANNEL_COUNT> &states)
{
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const QRect cell = LampRect(green, i);
        painter.fillRect(cell, background);
        const QImage *picture = nullptr;
        if (states[i] == LAMP_GREEN)
            picture = &green;
        else if (states[i] == LAMP_BLINK)
            picture = blinkPicture;
        if (picture && !picture->isNull())
            painter.drawImage(cell, *picture);
    }
}
