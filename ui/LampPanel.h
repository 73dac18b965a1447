// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Channels.h"

#include <QBrush>
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

class QPainter;

// The column of six status lamps, one per channel: steady green, or red and
// yellow in turn while the channel's lamp blinks. It draws; the window
// holds the pictures and the states and says when.
class LampPanel
{
public:
    static constexpr int LAMP_X = 140;
    static constexpr int LAMP_TOP = 277;
    static constexpr int LAMP_PITCH = 41;

    // Where lamp `channel` is drawn, in client pixels, for a green picture
    // of that size: two fifths of it.
    static QRect LampRect(const QImage &green, int channel);
    // Every cell cleared to the background, then each green lamp drawn and
    // each blinking one in blinkPicture, which may be null: a blinking lamp
    // then stays empty.
    static void Draw(QPainter &painter, const QImage &green, const QImage *blinkPicture, const QBrush &background,
                     const std::array<std::int32_t, CHANNEL_COUNT> &states);
};
