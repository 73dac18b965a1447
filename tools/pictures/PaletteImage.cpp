// SPDX-License-Identifier: GPL-3.0-or-later

#include "pictures/PaletteImage.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {
// Turns a picture into a palette image in three passes: count the visible colours, choose and
// order the table, then write each pixel as an index. A map from colour to index links the last
// two, so the nearest-entry search runs once per distinct colour rather than per pixel.
constexpr int MAX_OTHER_ENTRIES = 255; // entry 0 is the transparent one

long distance(QRgb a, QRgb b)
{
    const long dr = qRed(a) - qRed(b);
    const long dg = qGreen(a) - qGreen(b);
    const long db = qBlue(a) - qBlue(b);
    const long da = qAlpha(a) - qAlpha(b);
    return dr * dr + dg * dg + db * db + 2 * da * da;
}
} // namespace

QImage ToPaletteImage(const QImage &image)
{
    // Unpremultiplied, so the counted values are the ones the colour table stores.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, long> counts;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                ++counts[line[x]];
        }
    }
    // Most frequent first; equal counts by value, so the order never
    // depends on where a colour first appears.
    std::vector<std::pair<QRgb, long>> byCount(counts.begin(), counts.end());
    std::stable_sort(byCount.begin(), byCount.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    if (byCount.size() > MAX_OTHER_ENTRIES)
        byCount.resize(MAX_OTHER_ENTRIES);
    std::vector<QRgb> kept;
    for (const auto &entry : byCount)
        kept.push_back(entry.first);
    std::stable_sort(kept.begin(), kept.end(), [](QRgb a, QRgb b) {
        // False sorts before true, which puts translucent colours first; the stable sort keeps the
        // frequency order within each group.
        return (qAlpha(a) == 255) < (qAlpha(b) == 255);
    });
    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    table.append(QList<QRgb>(kept.begin(), kept.end()));

    std::map<QRgb, uchar> index;
    for (const auto &[colour, count] : counts) {
        Q_UNUSED(count);
        // Starts at 1 so that no visible colour maps to the transparent entry. A kept colour finds
        // itself at distance 0, and on a tie the lower index wins. With no visible colours this
        // loop does not run.
        qsizetype nearest = 1;
        for (qsizetype i = 2; i < table.size(); ++i) {
            if (distance(colour, table[i]) < distance(colour, table[nearest]))
                nearest = i;
        }
        index.emplace(colour, static_cast<uchar>(nearest));
    }

    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            out[x] = qAlpha(line[x]) == 0 ? 0 : index.at(line[x]);
    }
    return indexed;
}
