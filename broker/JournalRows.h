// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <utility>

// The whole rows of a piece of the calibration journal, as CsvFile writes
// them: comma-separated, a field quoted where it holds a comma, a quote or
// a line break. A row is whole once its line break (outside quotes) is
// there: a row another tool is still writing is left for later.
struct JournalRow
{
    QStringList fields;
    QByteArray line;    // the row's bytes, line break included
    qint64 begin = 0;   // offsets in the file
    qint64 end = 0;
};

// What a piece of the journal's body holds: its rows, and the stretches
// between them that are no row (a row torn by a crash and another glued
// behind it, bytes of some other program), as offsets in the file.
struct JournalPiece
{
    QList<JournalRow> rows;
    QList<std::pair<qint64, qint64>> skipped; // [begin, end)
};

namespace JournalRows {
// The rows in data, which starts at the file offset `offset`, as CSV.
QList<JournalRow> parse(const QByteArray &data, qint64 offset);
// The rows of the journal after its header: each starts with a timestamp
// and has one of the widths (the header's, the tool's own). After anything
// else, reading goes on at the next line that starts such a row; what lies
// between is skipped. A stretch that may still become a row (its end not
// there yet, and no row after it) is left for later.
JournalPiece body(const QByteArray &data, qint64 offset, const QList<qsizetype> &widths);
// The widths of row a journal whose header has headerWidth columns may
// hold: columns are only ever added at the end, so every width from its
// own up to the tool's (an older journal that later versions appended to).
QList<qsizetype> widthsFrom(qsizetype headerWidth, qsizetype toolWidth);
} // namespace JournalRows
