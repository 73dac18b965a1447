// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/JsonSchema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// Validates JSON text by walking schema and value together and reporting the first fault as a path
// with a reason. The constructor keeps just the "$defs" object; a file that can't be opened or
// parsed leaves it empty, which isEmpty() shows. The public check parses the text and picks the
// named definition, then the private one calls itself for each nested property. An empty string
// means valid at every level.
JsonSchema::JsonSchema(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_defs = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("$defs")).toObject();
}

QString JsonSchema::check(const QString &definition, const QByteArray &json) const
{
    if (!m_defs.contains(definition))
        return QStringLiteral("the schema has no %1").arg(definition);
    // In an array, so that a single value (true) is a document too.
    QJsonParseError error{};
    // An empty text gives an array of size 0 and "1,2" one of size 2, so both are refused although
    // they parse.
    const QJsonDocument document = QJsonDocument::fromJson('[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return QStringLiteral("not one JSON value: %1").arg(error.errorString());
    return check(m_defs.value(definition).toObject(), document.array().first(), definition);
}

QString JsonSchema::check(QJsonObject schema, const QJsonValue &value, const QString &where) const
{
    // The last part of the path is the key, so "#/$defs/port" looks up "port". The definition
    // replaces the whole schema, so keywords beside $ref have no effect.
    if (schema.contains(QStringLiteral("$ref")))
        schema = m_defs.value(schema.value(QStringLiteral("$ref")).toString().section(QLatin1Char('/'), -1)).toObject();
    const QString type = schema.value(QStringLiteral("type")).toString();
    // No type accepts any value; a type name outside these five refuses every value. JSON numbers
    // are doubles here, so 3.0 passes as an integer, while for 3.5 toInteger() falls back to 0 and
    // the comparison fails.
    const bool typed = type.isEmpty() || (type == QLatin1String("object") && value.isObject())
        || (type == QLatin1String("string") && value.isString())
        || (type == QLatin1String("boolean") && value.isBool())
        || (type == QLatin1String("number") && value.isDouble())
        || (type == QLatin1String("integer") && value.isDouble() && value.toDouble() == value.toInteger());
    if (!typed)
        return QStringLiteral("%1: not of type %2").arg(where, type);
    if (schema.contains(QStringLiteral("enum")) && !schema.value(QStringLiteral("enum")).toArray().contains(value))
        return QStringLiteral("%1: %2 is not one of its values").arg(where, value.toVariant().toString());
    if (schema.contains(QStringLiteral("minimum")) && value.toDouble() < schema.value(QStringLiteral("minimum")).toDouble())
        return QStringLiteral("%1: %2 is below its minimum").arg(where).arg(value.toDouble());
    if (schema.contains(QStringLiteral("maximum")) && value.toDouble() > schema.value(QStringLiteral("maximum")).toDouble())
        return QStringLiteral("%1: %2 is above its maximum").arg(where).arg(value.toDouble());
    // The match may lie anywhere in the string, so a pattern for the whole of it needs its own ^
    // and $.
    if (schema.contains(QStringLiteral("pattern"))
        && !QRegularExpression(schema.value(QStringLiteral("pattern")).toString()).match(value.toString()).hasMatch())
        return QStringLiteral("%1: %2 does not match its pattern").arg(where, value.toString());
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    for (const QJsonValue &name : schema.value(QStringLiteral("required")).toArray()) {
        if (!object.contains(name.toString()))
            return QStringLiteral("%1: %2 is missing").arg(where, name.toString());
    }
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!properties.contains(it.key())) {
            // An absent keyword yields an undefined value, which differs from false, so unknown
            // members are then let through unchecked.
            if (schema.value(QStringLiteral("additionalProperties")) == QJsonValue(false))
                return QStringLiteral("%1: %2 is not in the schema").arg(where, it.key());
            continue;
        }
        // The path grows by one name per level, as in "status.range".
        const QString inner = check(properties.value(it.key()).toObject(), it.value(), where + QLatin1Char('.') + it.key());
        if (!inner.isEmpty())
            return inner;
    }
    return {};
}
