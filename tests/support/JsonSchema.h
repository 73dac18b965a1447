// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A small validator for what the project's schema files use: type,
// required, properties, additionalProperties false, enum, minimum and
// maximum, pattern, and $ref into $defs.
class JsonSchema
{
public:
    explicit JsonSchema(const QString &path);
    bool isEmpty() const { return m_defs.isEmpty(); }

    // Empty when the JSON text (an object, an array or a single value) is
    // valid against the definition, else where and why.
    QString check(const QString &definition, const QByteArray &json) const;

private:
    QString check(QJsonObject schema, const QJsonValue &value, const QString &where) const;

    QJsonObject m_defs;
};
