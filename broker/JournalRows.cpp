// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/JournalRows.h"

#include "session/CsvFile.h"

#include <optional>

namespace {
// The row that starts at `start`, or nothing when its line break is not in
// data yet.
std::optional<JournalRow> rowAt(const QByteArray &data, qsizetype start)
{
    // Quotes toggle the state; inside them commas and line breaks belong to the field, and a
    // doubled quote stands for one. The line a,"b,""c""" gives the two fields a and b,"c".
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = start; i < data.size(); ++i) {
        const char c = data[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < data.size() && data[i + 1] == '"')
                field += data[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << QString::fromUtf8(field);
            field.clear();
        } else if (c == '\n') {
            if (field.endsWith('\r'))
                field.chop(1);
            fields << QString::fromUtf8(field);
            return JournalRow{fields, data.mid(start, i + 1 - start), start, i + 1};
        } else {
            field += c;
        }
    }
    // The data ended inside the row, or a quote is still open.
    return std::nullopt;
}
} // namespace

QList<JournalRow> JournalRows::parse(const QByteArray &data, qint64 offset)
{
    QList<JournalRow> rows;
    qsizetype start = 0;
    while (std::optional<JournalRow> row = rowAt(data, start)) {
        // Taken before the offset is added, as start counts within data: with offset 100, a first
        // row of 20 bytes sets start to 20 and its end to 120.
        start = row->end;
        row->begin += offset;
        row->end += offset;
        rows.append(*std::move(row));
    }
    return rows;
}

QList<qsizetype> JournalRows::widthsFrom(qsizetype headerWidth, qsizetype toolWidth)
{
    QList<qsizetype> widths;
    // One width for each column count from the header's to the tool's: 9 and 11 give 9, 10 and 11.
    for (qsizetype width = headerWidth; width <= toolWidth; ++width)
        widths << width;
    if (widths.isEmpty())
        widths << headerWidth; // a journal wider than the tool knows: its own rows
    return widths;
}

JournalPiece JournalRows::body(const QByteArray &data, qint64 offset, const QList<qsizetype> &widths)
{
    const auto isRow = [&](const JournalRow &row) {
        return widths.contains(row.fields.size()) && CsvFile::timestampAt(row.line, 0);
    };
    JournalPiece piece;
    qsizetype start = 0;
    while (start < data.size()) {
        std::optional<JournalRow> row = rowAt(data, start);
        if (row && isRow(*row)) {
            start = row->end;
            row->begin += offset;
            row->end += offset;
            piece.rows.append(*std::move(row));
            continue;
        }
        // No row here: the next line that starts one, if there is one yet.
        std::optional<qsizetype> next;
        // This goes by plain line breaks, whether in quotes or not, because an unclosed quote
        // would otherwise take the good rows after it into one field. A break that ends the data
        // has no line after it to try.
        for (qsizetype line = data.indexOf('\n', start); line >= 0 && line + 1 < data.size();
             line = data.indexOf('\n', line + 1)) {
            if (!CsvFile::timestampAt(data, line + 1))
                continue;
            const std::optional<JournalRow> candidate = rowAt(data, line + 1);
            if (!candidate)
                break; // its end is not there yet: decided later
            if (isRow(*candidate)) {
                next = line + 1;
                break;
            }
        }
        // The rest is neither a row nor reported as skipped, so it can be judged again once more
        // data is there.
        if (!next)
            break;
        // The range is half open and in journal offsets: offset 500, start 30 and next 75 give 530
        // to 575. The next pass parses the row at 75 again and appends it.
        piece.skipped.append({offset + start, offset + *next});
        start = *next;
    }
    return piece;
}
