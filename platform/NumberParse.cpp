#include "platform/NumberParse.h"

// Placeholder until the number reading lands.
std::optional<double> ReadNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString FormatNumber(double value)
{
    return QString::asprintf("%.*g", 15, value);
}
