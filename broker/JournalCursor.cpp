// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/JournalCursor.h"

#include "session/RegularFile.h"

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

qint64 JournalCursor::load(QString &error) const
{
    error.clear();
    bool missing = false;
    const std::optional<QByteArray> bytes = RegularFile::read(m_path, MOST_CURSOR_BYTES, error, &missing);
    if (!bytes) {
        if (missing)
            error.clear(); // none yet
        else
            error = QStringLiteral("cannot read the cursor %1; every row goes again").arg(error);
        return 0;
    }
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    const qint64 end = object.value(QStringLiteral("end")).toInteger(-1);
    const qint64 length = object.value(QStringLiteral("length")).toInteger(-1);
    const QByteArray digest = object.value(QStringLiteral("row")).toString().toLatin1();
    if (end <= 0 || length <= 0 || length > end)
        return 0;
    // The row the cursor points after must still be there, the same.
    const RegularFile::Opened opened = RegularFile::open(m_journalPath);
    QFile journal;
    if (opened.fd < 0 || !journal.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
        || journal.size() < end || !journal.seek(end - length))
        return 0;
    return rowDigest(journal.read(length)) == digest ? end : 0;
}

bool JournalCursor::store(qint64 end, const QByteArray &line, QString &error) const
{
    const QJsonObject object{
        {QStringLiteral("end"), end},
        {QStringLiteral("length"), line.size()},
        {QStringLiteral("row"), QString::fromLatin1(rowDigest(line))},
    };
    const QByteArray content = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    // Something else than a cursor in its place is left as it is.
    bool missing = false;
    if (!RegularFile::check(m_path, error, &missing) && !missing) {
        error = QStringLiteral("cannot write the cursor %1").arg(error);
        return false;
    }
    // Unbuffered, so that a full disk fails the write itself: commit()
    // passes over a failing flush of a buffer, and would put an empty file
    // in the place of the cursor.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(content) != content.size()
        || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
