// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/Channels.h"
#include "ui/ScaledPicture.h"

#include <QBrush>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>

class QPainter;

// The column of six status lamps, one per channel: steady green, or red and
// yellow in turn while the channel's lamp blinks. It draws from pictures
// scaled once to the cells, and remembers what each cell shows, so that a
// blink tick need repaint only the cells it changes; the window holds the
// states and says when.
class LampPanel
{
public:
    static constexpr int LAMP_X = 140;
    static constexpr int LAMP_TOP = 277;
    static constexpr int LAMP_PITCH = 41;

    // What a paint draws for a blinking lamp: nothing outside a tick, the
    // tick's colour in one.
    enum class Blink { None, Red, Yellow };

    // Where lamp `channel` is drawn, in client pixels, for a green picture
    // of that size: two fifths of it.
    static QRect LampRect(const QImage &green, int channel);

    // The three pictures, at the cell size the green one gives.
    void SetPictures(const QImage &green, const QImage &red, const QImage &yellow);
    QRect CellRect(int channel) const;
    // The cells within `region` cleared to the background, then each green
    // lamp drawn and each blinking one in the picture of `blink`.
    void Draw(QPainter &painter, const QRegion &region, Blink blink, const QBrush &background,
              const std::array<std::int32_t, CHANNEL_COUNT> &states);
    // The cells whose picture a tick of `blink` changes on the screen.
    QRegion Changing(Blink blink, const std::array<std::int32_t, CHANNEL_COUNT> &states) const;

private:
    // What a cell shows; Unknown after a paint that covered only part of it.
    enum class Shown : std::uint8_t { Unknown, Empty, Green, Red, Yellow };

    Shown Wanted(Blink blink, std::int32_t state) const;
    const ScaledPicture *PictureOf(Shown shown) const;

    QSize m_cell;
    ScaledPicture m_green;
    ScaledPicture m_red;
    ScaledPicture m_yellow;
    std::array<Shown, CHANNEL_COUNT> m_shown{};
};
