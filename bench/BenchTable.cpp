// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/BenchTable.h"

#include <algorithm>

// Works out medians and lays benchmark rows out as a Markdown table. Both addRow overloads store a
// row's cells as text in header order and add its misses to one running count. toMarkdown reads
// the stored rows only when called, so each column can be as wide as its longest cell. Median
// sorts a copy of its own: 4, 1, 3, 2 gives 2.5.
std::optional<double> Median(QVector<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

BenchTable::BenchTable(QString title, QStringList columns)
    : m_title(std::move(title))
    , m_columns(std::move(columns))
{
}

void BenchTable::addRow(const QString &name, const QStringList &figures, const QString &target, std::optional<bool> met)
{
    QStringList row{name};
    row << figures << target << (met ? (*met ? QStringLiteral("yes") : QStringLiteral("**no**")) : QStringLiteral("–"));
    if (met && !*met)
        ++m_missed;
    m_rows.append(row);
}

void BenchTable::addRow(
    const QString &name, const QStringList &figures, const QString &target, const QVector<bool> &met)
{
    // True when no verdict differs from the first, so the row shows one word and adds at most one
    // miss: two falses add 1 here, while true, false, false adds 2 below. An empty list comes this
    // way as a false.
    if (!met.contains(!met.value(0))) {
        addRow(name, figures, target, std::optional<bool>(met.value(0)));
        return;
    }
    QStringList verdicts;
    for (bool each : met) {
        verdicts << (each ? QStringLiteral("yes") : QStringLiteral("**no**"));
        m_missed += each ? 0 : 1;
    }
    m_rows.append(QStringList{name} + figures + QStringList{target, verdicts.join(QStringLiteral(" / "))});
}

void BenchTable::addNote(const QString &note)
{
    m_notes.append(note);
}

QString BenchTable::toMarkdown() const
{
    const QStringList header
        = QStringList{QString()} + m_columns + QStringList{QStringLiteral("target"), QStringLiteral("met")};
    QVector<qsizetype> widths(header.size(), 3);
    // widths has one entry per header cell, so a row must not hold more figures than there are
    // columns.
    for (const QStringList &row : QVector<QStringList>{header} + m_rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    const auto line = [&widths](const QStringList &cells) {
        QString text = QStringLiteral("|");
        for (qsizetype i = 0; i < cells.size(); ++i)
            text += QLatin1Char(' ') + (i ? cells[i].rightJustified(widths[i]) : cells[i].leftJustified(widths[i]))
                + QStringLiteral(" |");
        return text + QLatin1Char('\n');
    };
    QString text = QStringLiteral("### ") + m_title + QStringLiteral("\n\n") + line(header);
    QString rule = QStringLiteral("|");
    // The colon right-aligns a column and takes one place of its width: a width of 3 gives "--:".
    for (qsizetype i = 0; i < widths.size(); ++i)
        rule += (i ? QStringLiteral(" ") + QString(widths[i] - 1, QLatin1Char('-')) + QStringLiteral(": |")
                   : QStringLiteral(" ") + QString(widths[i], QLatin1Char('-')) + QStringLiteral(" |"));
    text += rule + QLatin1Char('\n');
    for (const QStringList &row : m_rows)
        text += line(row);
    // The empty line before each note keeps it out of the table.
    for (const QString &note : m_notes)
        text += QLatin1Char('\n') + note + QLatin1Char('\n');
    return text;
}
