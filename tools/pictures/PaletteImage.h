// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>

// The picture as an 8-bit palette image (Format_Indexed8) whose colour table
// carries alpha. Every fully transparent pixel becomes entry 0, (0, 0, 0, 0).
// A picture with more than 255 other colours keeps its 255 most frequent ones
// and maps the rest to the nearest of those. Entries that are not opaque come
// before the opaque ones, so the PNG's transparency list stays short.
QImage ToPaletteImage(const QImage &image);
