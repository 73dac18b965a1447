// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/CsvFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
bool syncDirectoryOf(const QString &path)
{
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
#endif
} // namespace

CsvFile::CsvFile(const QString &path, const QStringList &header) : m_path(path), m_header(header), m_file(path)
{
}

bool CsvFile::open(QString &error)
{
    if (m_file.isOpen())
        return true;
    const bool existed = QFileInfo::exists(m_path);
    if (QFileInfo(m_path).isDir()) {
        error = QStringLiteral("%1: is a folder").arg(m_path);
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error = QStringLiteral("%1: %2").arg(m_path, m_file.errorString());
        return false;
    }
    m_created = !existed;
    if (m_file.size() == 0) {
        const QByteArray header = formatRow(m_header);
        if (m_file.write(header) != header.size() || !m_file.flush()) {
            error = QStringLiteral("%1: %2").arg(m_path, m_file.errorString());
            m_file.close();
            return false;
        }
    }
    return true;
}

bool CsvFile::append(const QStringList &fields, bool sync, QString &error)
{
    if (!open(error))
        return false;
    const QByteArray row = formatRow(fields);
    bool written = m_file.write(row) == row.size() && m_file.flush();
#ifdef Q_OS_UNIX
    if (written && sync) {
        written = ::fsync(m_file.handle()) == 0;
        if (written && m_created)
            written = syncDirectoryOf(m_path);
        if (written)
            m_created = false;
        if (!written) {
            error = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
#else
    Q_UNUSED(sync)
#endif
    if (!written) {
        error = QStringLiteral("%1: %2").arg(m_path, m_file.errorString());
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
