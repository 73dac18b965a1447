// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/JournalCursor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
// A cursor file is a line of JSON; anything much longer is not one.
constexpr qint64 MOST_CURSOR_BYTES = 4096;
} // namespace

JournalCursor::JournalCursor(const QString &journalPath)
    : m_journalPath(journalPath)
    , m_path(journalPath + QStringLiteral(".cursor"))
{
}

// The digest is written in hex so that it fits in a JSON string and reads back unchanged as
// Latin-1.
QByteArray JournalCursor::rowDigest(const QByteArray &line)
{
    return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex();
}

qint64 JournalCursor::load() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QJsonObject object = QJsonDocument::fromJson(file.read(MOST_CURSOR_BYTES)).object();
    // A missing number, or a file that is not JSON, gives -1 here and fails the range test below,
    // so a damaged cursor counts as none.
    const qint64 end = object.value(QStringLiteral("end")).toInteger(-1);
    const qint64 length = object.value(QStringLiteral("length")).toInteger(-1);
    const QByteArray digest = object.value(QStringLiteral("row")).toString().toLatin1();
    if (end <= 0 || length <= 0 || length > end)
        return 0;
    // The row the cursor points after must still be there, the same.
    QFile journal(m_journalPath);
    // With end 250 and length 50, the journal must hold at least 250 bytes, and bytes 200 to 249
    // are hashed.
    if (!journal.open(QIODevice::ReadOnly) || journal.size() < end || !journal.seek(end - length))
        return 0;
    return rowDigest(journal.read(length)) == digest ? end : 0;
}

// The line must be the exact bytes that stop at `end`, line break included, because load() hashes
// that same stretch of the journal again.
bool JournalCursor::store(qint64 end, const QByteArray &line, QString &error) const
{
    const QJsonObject object{
        {QStringLiteral("end"), end},
        {QStringLiteral("length"), line.size()},
        {QStringLiteral("row"), QString::fromLatin1(rowDigest(line))},
    };
    // The old cursor stays in place until commit() succeeds, so a failed write repeats rows
    // instead of skipping them.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n') < 0
        || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}
