// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/LogLine.h"

#include <QList>

// Turns a log record into one text line and back; both directions rest on the same layout of time,
// direction and upper-case hex pairs split by single spaces.
QByteArray LogLine::format() const
{
    return QByteArray::number(ms) + (received ? " RX " : " TX ") + bytes.toHex(' ').toUpper() + '\n';
}

bool LogLine::parse(QByteArrayView line, LogLine &result)
{
    const QList<QByteArray> fields = line.trimmed().toByteArray().split(' ');
    if (fields.size() < 3 || (fields[1] != "RX" && fields[1] != "TX"))
        return false;
    bool ok = false;
    const qint64 ms = fields[0].toLongLong(&ok);
    if (!ok || ms < 0)
        return false;
    QByteArray bytes;
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const QByteArray &hex = fields[i];
        const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
        // A doubled space gives an empty field, which fails the size test.
        if (hex.size() != 2 || !isHex(hex[0]) || !isHex(hex[1]))
            return false;
        bytes.append(QByteArray::fromHex(hex));
    }
    // Written only here, so a refused line leaves the caller's result untouched.
    result = {ms, fields[1] == "RX", bytes};
    return true;
}
