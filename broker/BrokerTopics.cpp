// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerTopics.h"

#include "protocol/Channels.h"
#include "protocol/StateKeys.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {
// "actual flow" as a key: "actual_flow", as the records have it.
QString key(const char *name)
{
    return QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('_'));
}

QByteArray compact(QJsonObject object, bool simulated)
{
    if (simulated)
        object.insert(QStringLiteral("simulated"), true);
    // QJsonObject keeps its members sorted by key, so equal content gives equal bytes whatever the
    // order of the inserts. statusContent() depends on this to show a change.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

QString BrokerTopics::topicLevel(const QString &name)
{
    // In the pattern below the first '%' is literal and "%1" takes two hex digits, so '/' (0x2f)
    // becomes "%2F". As '%' is encoded too, a port named "a%2Fb" becomes "a%252Fb" and stays apart
    // from "a/b", which becomes "a%2Fb".
    QString level;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c == QLatin1Char('$')
            || c == QLatin1Char('%') || c.unicode() == 0)
            level += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            level += c;
    }
    return level;
}

QString BrokerTopics::topic(const QString &prefix, const QString &station, const QString &port, const QString &leaf)
{
    // Only the port is encoded. Prefix and station go in as they are, so they must be usable
    // already, as BrokerSettings::fromValues() sees to; the prefix may hold slashes of its own.
    return prefix + QLatin1Char('/') + station + QLatin1Char('/') + topicLevel(port) + QLatin1Char('/') + leaf;
}

QString BrokerTopics::utcTime(const QDateTime &time)
{
    // The Z is plain text in the format, true only because the time is converted first:
    // 01:15:02.123 on 26 December at UTC+2 gives 2026-12-25T23:15:02.123Z.
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QByteArray BrokerTopics::onlinePayload(bool online)
{
    return online ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

QByteArray BrokerTopics::readingsPayload(const Measurement &measurement, const QDateTime &time, bool simulated)
{
    QJsonObject object{{QStringLiteral("time"), utcTime(time)}};
    // The table holds a pointer to the member for each reading, so a new entry there is published
    // without a change here.
    for (const ReadingInfo &info : READING_TABLE)
        object.insert(key(info.name), (measurement.*info.reading).value());
    return compact(object, simulated);
}

QByteArray BrokerTopics::statusContent(const StatusResult &status, bool simulated)
{
    // Each text with its key beside it.
    QJsonObject sensors;
    const auto sensor = [&sensors](const QString &name, const QString &text) {
        sensors.insert(name, text);
        sensors.insert(name + QStringLiteral("_key"), StateKey(text));
    };
    sensor(QStringLiteral("flow"), status.flowState);
    sensor(QStringLiteral("oxygen"), status.oxygenState);
    sensor(QStringLiteral("pressure"), status.pressureState);
    sensor(QStringLiteral("temperature"), status.temperatureState);
    QJsonObject channels;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const CalibrationRow &row = status.channels[channel];
        QJsonObject entry{{QStringLiteral("code"), status.codes[channel]},
                          {QStringLiteral("lamp"), LampKey(row.lamp)}};
        if (channel != CH_PREHEAT) {
            entry.insert(QStringLiteral("state"), row.text);
            entry.insert(QStringLiteral("state_key"), StateKey(row.text));
        }
        channels.insert(QString::fromLatin1(ChannelKey(channel)), entry);
    }
    return compact({{QStringLiteral("sensors"), sensors}, {QStringLiteral("channels"), channels}}, simulated);
}

QByteArray BrokerTopics::statusPayload(const QByteArray &content, const QDateTime &time)
{
    QJsonObject object = QJsonDocument::fromJson(content).object();
    object.insert(QStringLiteral("time"), utcTime(time));
    // False adds nothing here: the content of a simulated instrument already holds the "simulated"
    // member from statusContent() and keeps it.
    return compact(object, false);
}

QString BrokerTopics::calibrationId(const QStringList &header, const QStringList &row, const QByteArray &line)
{
    const qsizetype timeColumn = header.indexOf(QStringLiteral("time"));
    // Without a time column, or in a row too short to reach it, the time is empty and the id is
    // "/" and the digest.
    const QString time = timeColumn >= 0 && timeColumn < row.size() ? row[timeColumn] : QString();
    // Twelve hex digits are the first 48 bits of the hash. It covers the bytes of line as passed,
    // so the id stays the same only if a row is given with the same bytes each time.
    const QByteArray digest = QCryptographicHash::hash(line, QCryptographicHash::Sha1).toHex().left(12);
    return time + QLatin1Char('/') + QString::fromLatin1(digest);
}

QByteArray BrokerTopics::calibrationPayload(const QStringList &header, const QStringList &row, const QByteArray &line,
                                            bool simulated)
{
    QJsonObject object{{QStringLiteral("id"), calibrationId(header, row, line)}};
    // The header decides the members: with three columns and two fields the third is an empty
    // string, and fields past the header are left out.
    for (qsizetype i = 0; i < header.size(); ++i)
        object.insert(QString(header[i]).replace(QLatin1Char(' '), QLatin1Char('_')), i < row.size() ? row[i] : QString());
    // The key by today's names, also for a row an earlier version wrote,
    // with the older names or before the journal had the column.
    const QString outcome = object.value(QStringLiteral("outcome")).toString();
    // Empty when the journal has no such column, since a missing member reads as an empty string.
    const QString written = object.value(QStringLiteral("outcome_key")).toString();
    if (header.contains(QStringLiteral("outcome")))
        object.insert(QStringLiteral("outcome_key"), JournalOutcomeKey(written, outcome));
    return compact(object, simulated);
}
