// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/CsvFile.h"

#include "session/Logging.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>

CsvFile::CsvFile(const QString &path, const QStringList &header) : m_header(header), m_file(path)
{
}

void CsvFile::checkHeader(const QList<QStringList> &earlierHeaders)
{
    m_knownHeaders = {formatRow(m_header).chopped(1)};
    for (const QStringList &header : earlierHeaders)
        m_knownHeaders << formatRow(header).chopped(1);
}

bool CsvFile::open(QString &error)
{
    if (m_file.isOpen())
        return true;
    if (!m_knownHeaders.isEmpty())
        return m_file.open(AppendFile::RegularOnly | AppendFile::Readable, error);
    if (!m_file.open(AppendFile::Append, error))
        return false;
    // The header at once, so that a file that cannot be written is found
    // here, and so that a viewer on a FIFO reads the header first.
    if ((!m_file.isRegular() || m_file.size() == 0) && !m_file.write(formatRow(m_header), error)) {
        m_file.close();
        return false;
    }
    return true;
}

bool CsvFile::headerFits(QString &error) const
{
    qsizetype longest = 0;
    for (const QByteArray &header : m_knownHeaders)
        longest = std::max(longest, header.size());
    if (m_knownHeaders.contains(m_file.readFirstLine(longest)))
        return true;
    error = QStringLiteral("%1: its first line is not the header of this file; nothing is added to it").arg(path());
    return false;
}

bool CsvFile::append(const QStringList &fields, bool sync, QString &error)
{
    if (!open(error))
        return false;
    // Held from the look at the header to the row on disk, against another
    // tool appending to the same file.
    m_file.lock();
    QByteArray row = formatRow(fields);
    // Never behind a torn row.
    bool written = m_knownHeaders.isEmpty() || cutTornRow(error);
    if (written && m_file.isRegular() && m_file.size() == 0)
        row.prepend(formatRow(m_header)); // header and first row in the one write
    else if (written && !m_knownHeaders.isEmpty())
        written = headerFits(error);
    written = written && m_file.write(row, error) && (!sync || m_file.sync(error));
    m_file.unlock();
    return written;
}

bool CsvFile::cutTornRow(QString &error)
{
    const qint64 size = m_file.size();
    if (size == 0 || m_file.readAt(size - 1, 1) == "\n")
        return true;
    // Back to the end of the last line: what follows it never ended.
    constexpr qsizetype CHUNK = 64 * 1024;
    qint64 cut = 0;
    QByteArray torn;
    for (qint64 end = size; end > 0 && cut == 0;) {
        const qint64 begin = std::max<qint64>(0, end - CHUNK);
        const QByteArray chunk = m_file.readAt(begin, end - begin);
        const qsizetype newline = chunk.lastIndexOf('\n');
        torn.prepend(newline >= 0 ? chunk.mid(newline + 1) : chunk);
        if (newline >= 0)
            cut = begin + newline + 1;
        end = begin;
    }
    if (!m_file.truncate(cut, error))
        return false;
    qCWarning(lcRecords).noquote() << QStringLiteral("%1 ended in a row that was never finished; cut off: %2")
                                          .arg(path(), QString::fromUtf8(torn));
    return true;
}

bool CsvFile::timestampAt(const QByteArray &data, qsizetype at)
{
    // yyyy-MM-ddTHH:mm:ss
    static constexpr char FORM[] = "dddd-dd-ddTdd:dd:dd";
    constexpr qsizetype LENGTH = sizeof FORM - 1;
    if (at < 0 || data.size() - at < LENGTH)
        return false;
    for (qsizetype i = 0; i < LENGTH; ++i) {
        const char c = data[at + i];
        if (FORM[i] == 'd' ? (c < '0' || c > '9') : c != FORM[i])
            return false;
    }
    return true;
}

QByteArray CsvFile::formatRow(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        const QString &field = fields[i];
        const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
            || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))
            || (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
        if (quote) {
            QString escaped = field;
            escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            line += '"' + escaped.toUtf8() + '"';
        } else {
            line += field.toUtf8();
        }
    }
    return line + '\n';
}

QString CsvFile::timestamp(const QDateTime &time)
{
    // Written out by hand: Qt gives "Z" rather than an offset for UTC.
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}
