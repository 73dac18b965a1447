// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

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

namespace JournalRows {
// The rows in data, which starts at the file offset `offset`.
QList<JournalRow> parse(const QByteArray &data, qint64 offset);
} // namespace JournalRows
