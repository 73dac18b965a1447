// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What goes to the broker, under <prefix>/<station>/<port>/: the topics and
// their compact JSON payloads (docs/broker-schema.md).
namespace BrokerTopics {
inline const QString ONLINE = QStringLiteral("online");
inline const QString READINGS = QStringLiteral("readings");
inline const QString STATUS = QStringLiteral("status");
inline const QString CALIBRATIONS = QStringLiteral("calibrations");

// The port is one level: a device named by its path, /dev/ttyUSB0, is
// %2Fdev%2FttyUSB0. '/', '+', '#', '$', '%' and NUL are percent-encoded,
// so that two names never share a level.
QString topic(const QString &prefix, const QString &station, const QString &port, const QString &leaf);
QString topicLevel(const QString &name);

// UTC with milliseconds: 2026-12-25T23:15:02.123Z.
QString utcTime(const QDateTime &time);

QByteArray onlinePayload(bool online);
// Each payload of a simulated instrument carries "simulated":true; a real
// instrument's has no such member.
//
// {"time":…,"oxygen":20.9,…}: the five readings by the names the records
// use, as numbers in their units.
QByteArray readingsPayload(const Measurement &measurement, const QDateTime &time, bool simulated = false);
// The states, codes and lamps of one status reply, without a time: two
// replies that show the same give the same bytes, so that only a change is
// published. statusPayload() adds the time.
QByteArray statusContent(const StatusResult &status, bool simulated = false);
QByteArray statusPayload(const QByteArray &content, const QDateTime &time);
// One journal row under the journal's own column names (a blank becomes
// '_'), with its stable id: the row's time and a digest of the whole row,
// so that rows of the same millisecond differ and a subscriber can drop a
// row delivered twice.
QByteArray calibrationPayload(const QStringList &header, const QStringList &row, const QByteArray &line,
                              bool simulated = false);
QString calibrationId(const QStringList &header, const QStringList &row, const QByteArray &line);
} // namespace BrokerTopics
