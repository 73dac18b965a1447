// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// How far the broker has acknowledged the calibration journal: a small
// file beside it (calibrations.csv.cursor), replaced whole on each store,
// holding the end of the last row acknowledged and that row's id. A cursor
// that no longer fits the journal (the journal was replaced or cut) counts
// as none: every row goes again, and the ids let subscribers drop the
// rows they have.
class JournalCursor
{
public:
    explicit JournalCursor(const QString &journalPath);

    const QString &path() const { return m_path; }
    // The offset in the journal after which rows still have to go: 0 for
    // none, or for a cursor that does not fit the journal; 0 with the
    // reason in error for a cursor that cannot be read (not a regular file).
    qint64 load(QString &error) const;
    // Rows up to the end of `line` (ending at offset `end`) are
    // acknowledged. False with the reason in error, and the cursor before
    // left as it was.
    bool store(qint64 end, const QByteArray &line, QString &error) const;

    // The id that names the row a cursor points after.
    static QByteArray rowDigest(const QByteArray &line);

private:
    QString m_journalPath;
    QString m_path;
};
