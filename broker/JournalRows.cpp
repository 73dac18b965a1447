// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/JournalRows.h"

// Splits bytes into rows in one pass, where a quote flag decides whether commas and line breaks
// separate fields or belong to one. The data must begin at the start of a row, and a tail without
// its line break yields nothing.
QList<JournalRow> JournalRows::parse(const QByteArray &data, qint64 offset)
{
    QList<JournalRow> rows;
    qsizetype start = 0;
    QStringList fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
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
            // At offset 100, the four bytes of a,b and a line break give begin 100 and end 104.
            rows.append({fields, data.mid(start, i + 1 - start), offset + start, offset + i + 1});
            fields.clear();
            field.clear();
            start = i + 1;
        } else {
            field += c;
        }
    }
    return rows;
}
