// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The median of a set of figures (the mean of the middle two for an even
// count); nothing for an empty set.
std::optional<double> Median(QVector<double> values);

// A table of figures printed in Markdown, so that bench/README.md can take
// it as it stands. Each row has a name, one text per column and the
// target, and says whether the figures meet it.
class BenchTable {
public:
    BenchTable(QString title, QStringList columns);

    // met: nothing when the row has no target to meet.
    void addRow(const QString &name, const QStringList &figures, const QString &target, std::optional<bool> met);
    // One verdict per column, shown once when they agree.
    void addRow(const QString &name, const QStringList &figures, const QString &target, const QVector<bool> &met);
    void addNote(const QString &note);
    int missed() const { return m_missed; }
    QString toMarkdown() const;

private:
    QString m_title;
    QStringList m_columns;
    QVector<QStringList> m_rows;
    QStringList m_notes;
    int m_missed = 0;
};
