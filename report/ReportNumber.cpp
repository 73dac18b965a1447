// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/ReportNumber.h"

#include <QCryptographicHash>

// Builds a number such as QR-20240315-1A2B3C4D: the day in the time's own zone, then the first 4
// bytes of a SHA-256 over station, period and UTC time to the millisecond, as 8 hex digits.
QString ReportNumber(const QString &station, QDate since, QDate until, const QDateTime &generated)
{
    const QString identity = QStringList{station, since.toString(Qt::ISODate), until.toString(Qt::ISODate),
                                         generated.toUTC().toString(Qt::ISODateWithMs)}
                                 .join(QLatin1Char('\n'));
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("QR-%1-%2")
        .arg(generated.toString(QStringLiteral("yyyyMMdd")), QString::fromLatin1(digest.left(4).toHex().toUpper()));
}
