// SPDX-License-Identifier: GPL-3.0-or-later

#include "pictures/PngEncoding.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

namespace {
// Turns a QImage into PNG bytes and reads the structure of such bytes back. Both encoders convert
// the pixels to a fixed format, build one raw buffer in which each row starts with its filter
// number, and hand it to assemble, which compresses it and writes the chunks in order.
// ReadPngLayout walks the same framing of length, type, data and CRC, and checksums the pixel data
// without inflating it. The helpers share no mutable state, so calls do not depend on one another.
const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);
constexpr int MAX_OPAQUE_ENTRIES = 255; // entry 0 is the transparent one

quint32 crc32(const QByteArray &bytes)
{
    // Built on the first call and reused: entry n is the CRC state after the eight bits of byte n
    // are shifted through, so the loop below handles a byte per step.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<uchar>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    uchar bytes[4];
    qToBigEndian(value, bytes);
    out.append(reinterpret_cast<const char *>(bytes), 4);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + at));
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    // The length counts the data alone while the CRC covers type and data, so an empty IEND still
    // takes 12 bytes: length 0, four type bytes and the CRC.
    appendBigEndian32(png, static_cast<quint32>(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    appendBigEndian32(png, crc32(typed));
}

QByteArray header(const QImage &image, uchar colourType)
{
    QByteArray ihdr;
    appendBigEndian32(ihdr, static_cast<quint32>(image.width()));
    appendBigEndian32(ihdr, static_cast<quint32>(image.height()));
    ihdr.append(char(8));          // bit depth
    ihdr.append(char(colourType));
    ihdr.append(char(0));          // deflate
    ihdr.append(char(0));          // adaptive filtering
    ihdr.append(char(0));          // no interlace
    return ihdr;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // The order of the tests is part of the format, since a decoder must repeat the same choice:
    // ties go to a, then b, then c. With a = 10, b = 7, c = 8, p is 9 and the distances are 1, 2,
    // 1, so a wins over c.
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// One row filtered with each of the five filters; the one whose bytes,
// read as signed, sum smallest is kept (the usual heuristic). The first row
// has no previous row: it predicts from zeros.
void appendFilteredRow(QByteArray &out, const uchar *row, const uchar *previous, int length, int bpp)
{
    QByteArray best;
    long bestCost = -1;
    for (int filter = 0; filter < 5; ++filter) {
        QByteArray line(length + 1, Qt::Uninitialized);
        line[0] = char(filter);
        long cost = 0;
        for (int i = 0; i < length; ++i) {
            // The neighbours come from the unfiltered rows, which a decoder has already rebuilt at
            // this point. Stepping back bpp bytes compares a channel with the same channel of the
            // pixel to the left.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = previous ? previous[i] : 0;
            const int c = previous && i >= bpp ? previous[i - bpp] : 0;
            int predicted = 0;
            switch (filter) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = paeth(a, b, c); break;
            default: break;
            }
            // The difference wraps modulo 256, and decoding adds it back the same way: 5 predicted
            // as 10 is stored as 251 and costs 5, not 251.
            const auto value = static_cast<uchar>(row[i] - predicted);
            line[i + 1] = static_cast<char>(value);
            cost += value < 128 ? value : 256 - value;
        }
        // The strict comparison keeps the lowest filter number on a tie, so the output is
        // repeatable; -1 marks that no filter has been tried yet.
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = line;
        }
    }
    out.append(best);
}

// qCompress gives a zlib stream behind a 4-byte length of its own.
QByteArray deflate(const QByteArray &raw)
{
    // PNG wants the bare zlib stream, so Qt's length prefix has to go.
    return qCompress(raw, 9).mid(4);
}

QByteArray assemble(const QImage &image, uchar colourType, const QByteArray &palette,
                    const QByteArray &transparency, const QByteArray &raw)
{
    QByteArray png = PNG_SIGNATURE;
    appendChunk(png, "IHDR", header(image, colourType));
    // PLTE must come before tRNS, and both before IDAT. An empty array means that the chunk is
    // left out altogether.
    if (!palette.isEmpty())
        appendChunk(png, "PLTE", palette);
    if (!transparency.isEmpty())
        appendChunk(png, "tRNS", transparency);
    appendChunk(png, "IDAT", deflate(raw));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

long distance(QRgb a, QRgb b)
{
    const long dr = qRed(a) - qRed(b);
    const long dg = qGreen(a) - qGreen(b);
    const long db = qBlue(a) - qBlue(b);
    const long da = qAlpha(a) - qAlpha(b);
    // Alpha counts double, so a change of opacity weighs more than an equal change in one colour
    // channel. The largest result, 5 * 255 * 255 = 325125, fits a 32-bit long.
    return dr * dr + dg * dg + db * db + 2 * da * da;
}
} // namespace

std::optional<PngLayout> ReadPngLayout(const QByteArray &png)
{
    if (!png.startsWith(PNG_SIGNATURE))
        return std::nullopt;
    PngLayout layout;
    qsizetype at = PNG_SIGNATURE.size();
    bool first = true;
    while (at + 12 <= png.size()) {
        const quint32 length = bigEndian32(png, at);
        // The loop condition keeps this subtraction from going below zero. Comparing with the
        // bytes left, rather than adding length to the position, avoids an overflow on a huge
        // length.
        if (length > static_cast<quint32>(png.size() - at - 12))
            return std::nullopt;
        const QByteArray typed = png.mid(at + 4, 4 + static_cast<qsizetype>(length));
        if (crc32(typed) != bigEndian32(png, at + 8 + static_cast<qsizetype>(length)))
            return std::nullopt;
        const QByteArray type = typed.left(4);
        // One test rejects two cases: a first chunk other than IHDR, and a second IHDR later on.
        if (first != (type == "IHDR"))
            return std::nullopt;
        first = false;
        if (type == "IHDR") {
            if (length != 13)
                return std::nullopt;
            // Offsets count from the chunk type, so the IHDR data starts at 4 and its ninth byte,
            // the bit depth, is at 12.
            layout.width = static_cast<int>(bigEndian32(typed, 4));
            layout.height = static_cast<int>(bigEndian32(typed, 8));
            layout.bitDepth = static_cast<uchar>(typed.at(12));
            layout.colourType = static_cast<uchar>(typed.at(13));
        } else if (type == "PLTE") {
            layout.paletteSize = static_cast<int>(length / 3);
        } else if (type == "tRNS") {
            layout.transparencyEntries = static_cast<int>(length);
        }
        at += 12 + static_cast<qsizetype>(length);
        // Bytes after IEND make the result empty, as does running out of chunks before it.
        if (type == "IEND")
            return at == png.size() ? std::optional(layout) : std::nullopt;
    }
    return std::nullopt;
}

QByteArray EncodeRgba(const QImage &image)
{
    // This format stores R, G, B, A in byte order on every platform, as PNG expects, so scan lines
    // can be filtered without swapping.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int length = rgba.width() * 4;
    QByteArray raw;
    raw.reserve((length + 1) * rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        appendFilteredRow(raw, rgba.constScanLine(y), y > 0 ? rgba.constScanLine(y - 1) : nullptr, length, 4);
    return assemble(rgba, 6, QByteArray(), QByteArray(), raw);
}

QByteArray EncodePalette(const QImage &image)
{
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
    // With entry 0 in front, 255 colours fill the table to 256, and the highest index, 255, still
    // fits a uchar. The cut must precede the next sort, while the order is still by frequency.
    if (byCount.size() > MAX_OPAQUE_ENTRIES)
        byCount.resize(MAX_OPAQUE_ENTRIES);
    // Translucent entries before opaque ones keeps tRNS short.
    std::vector<QRgb> kept;
    for (const auto &entry : byCount)
        kept.push_back(entry.first);
    std::stable_sort(kept.begin(), kept.end(), [](QRgb a, QRgb b) {
        return (qAlpha(a) == 255) < (qAlpha(b) == 255);
    });
    std::vector<QRgb> table{qRgba(0, 0, 0, 0)};
    table.insert(table.end(), kept.begin(), kept.end());

    std::map<QRgb, uchar> index;
    for (const auto &[colour, count] : counts) {
        Q_UNUSED(count);
        // The search starts at 1 so that a visible pixel never lands on the transparent entry; a
        // non-empty counts guarantees that entry 1 exists. A kept colour finds itself at distance
        // 0, and ties go to the earlier entry.
        std::size_t nearest = 1;
        for (std::size_t i = 2; i < table.size(); ++i) {
            if (distance(colour, table[i]) < distance(colour, table[nearest]))
                nearest = i;
        }
        index.emplace(colour, static_cast<uchar>(nearest));
    }

    QByteArray palette;
    QByteArray transparency;
    for (std::size_t i = 0; i < table.size(); ++i) {
        palette.append(char(qRed(table[i])));
        palette.append(char(qGreen(table[i])));
        palette.append(char(qBlue(table[i])));
        // tRNS may stop early, as entries beyond its end count as opaque. Alphas 0, 128, 255 give
        // the two bytes 0 and 128; entry 0 ensures at least one byte.
        if (qAlpha(table[i]) != 255)
            transparency.resize(static_cast<qsizetype>(i) + 1, char(255));
        if (static_cast<qsizetype>(i) < transparency.size())
            transparency[static_cast<qsizetype>(i)] = char(qAlpha(table[i]));
    }

    // Palette rows go unfiltered: prediction does not help indices.
    QByteArray raw;
    raw.reserve((argb.width() + 1) * argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        raw.append(char(0));
        for (int x = 0; x < argb.width(); ++x)
            raw.append(char(qAlpha(line[x]) == 0 ? 0 : index.at(line[x])));
    }
    return assemble(argb, 3, palette, transparency, raw);
}
