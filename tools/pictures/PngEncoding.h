// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// What the IHDR chunk and the chunk list of a PNG say.
struct PngLayout
{
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;           // 6: RGB with alpha, 3: palette
    int paletteSize = 0;          // entries in PLTE
    int transparencyEntries = 0;  // entries in tRNS
};

// Reads the header and chunk list of PNG bytes; nothing when they are not a
// well-formed PNG (signature, chunk lengths and CRCs, IHDR first, IEND last).
std::optional<PngLayout> ReadPngLayout(const QByteArray &png);

// The files carry only IHDR, PLTE, tRNS, IDAT and IEND: no time, text or
// resolution, so the same picture always gives the same bytes.

// 8-bit RGB with alpha (colour type 6), straight alpha.
QByteArray EncodeRgba(const QImage &image);

// 8-bit palette (colour type 3) with a transparency entry. Every fully
// transparent pixel becomes entry 0, (0, 0, 0, 0). A picture with more than
// 255 other colours keeps its 255 most frequent ones and maps the rest to the
// nearest of those.
QByteArray EncodePalette(const QImage &image);
