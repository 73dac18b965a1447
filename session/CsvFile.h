// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

class QDateTime;

// A CSV file that rows are appended to: UTF-8, comma-separated, one row a
// line, each field quoted where it has to be. A new or empty file starts
// with the header row; an existing one is appended to as it is.
class CsvFile
{
public:
    CsvFile(const QString &path, const QStringList &header);

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_file.isOpen(); }
    // The reason goes to error; the file stays closed.
    bool open(QString &error);
    // One row, flushed; with sync also on disk, the new file's directory
    // entry included, before it returns.
    bool append(const QStringList &fields, bool sync, QString &error);
    void close() { m_file.close(); }

    // The fields as one line, newline included; quoted where a field holds
    // a comma, a quote or a line break, or starts or ends with a blank.
    static QByteArray formatRow(const QStringList &fields);
    // Local time with milliseconds and the offset from UTC, as in
    // 2026-03-01T14:05:09.123+01:00.
    static QString timestamp(const QDateTime &time);

private:
    QString m_path;
    QStringList m_header;
    QFile m_file;
    bool m_created = false;
};
