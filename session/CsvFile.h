// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/AppendFile.h"

#include <QString>
#include <QStringList>

class QDateTime;

// A CSV file that rows are appended to: UTF-8, comma-separated, one row a
// line, each field quoted where it has to be. A new or empty file starts
// with the header row; an existing one is appended to as it is, or, where
// the header is checked, only if its first line is one of the headers
// given. Every row in the file is whole: a row that cannot be written
// whole is not written at all, and where the header is checked, a last row
// left torn (by a crash, a full disk, another program) is cut off before
// the next one goes in behind it, so that the two are never glued.
class CsvFile
{
public:
    CsvFile(const QString &path, const QStringList &header);

    // Only a regular file whose first line is one of these (the current
    // header is always one), or an empty one, is written to.
    void checkHeader(const QList<QStringList> &earlierHeaders = {});

    const QString &path() const { return m_file.path(); }
    bool isOpen() const { return m_file.isOpen(); }
    // Never blocks; the reason goes to error and the file stays closed. A
    // FIFO with no reader yet fails with noReader() true.
    bool open(QString &error);
    bool noReader() const { return m_file.noReader(); }
    // One row, or nothing; with sync also on disk, the new file's folder
    // entry included, before it returns.
    bool append(const QStringList &fields, bool sync, QString &error);
    // The rows appended so far on disk; the folder entry of a new file
    // only with withFolder (created() tells whether one is owed).
    bool sync(QString &error, bool withFolder) { return m_file.sync(error, withFolder); }
    bool created() const { return m_file.created(); }
    void close() { m_file.close(); }

    // The fields as one line, newline included; quoted where a field holds
    // a comma, a quote or a line break, or starts or ends with a blank.
    static QByteArray formatRow(const QStringList &fields);
    // Local time with milliseconds and the offset from UTC, as in
    // 2026-03-01T14:05:09.123+01:00.
    static QString timestamp(const QDateTime &time);

    // Whether data holds a timestamp of timestamp()'s form at `at`, as the
    // first field of every row after the header does.
    static bool timestampAt(const QByteArray &data, qsizetype at);

private:
    bool headerFits(QString &error) const;
    bool cutTornRow(QString &error);

    QStringList m_header;
    QList<QByteArray> m_knownHeaders; // empty: the first line is not checked
    AppendFile m_file;
};
