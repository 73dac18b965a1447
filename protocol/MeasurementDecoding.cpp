// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/MeasurementDecoding.h"

#include <cstdlib>

namespace {
int unsignedField(const std::uint8_t *reply, int offset)
{
    return reply[offset] * 256 + reply[offset + 1];
}

// Only the temperature is signed: two's complement, high byte first.
int signedField(const std::uint8_t *reply, int offset)
{
    const int raw = unsignedField(reply, offset);
    return raw >= 0x8000 ? raw - 0x10000 : raw;
}
} // namespace

double Reading::value() const
{
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return raw / scale;
}

QString Reading::number() const
{
    return FormatReading(raw, decimals, 0);
}

Measurement ReadMeasurement(const std::uint8_t *reply)
{
    Measurement measurement;
    for (const ReadingInfo &info : READING_TABLE) {
        const int raw = info.isSigned ? signedField(reply, info.offset) : unsignedField(reply, info.offset);
        measurement.*info.reading = {raw, info.decimals};
    }
    return measurement;
}

MeasurementTexts DecodeMeasurement(const std::uint8_t *reply)
{
    return MeasurementTextsOf(ReadMeasurement(reply));
}

MeasurementTexts MeasurementTextsOf(const Measurement &m)
{
    MeasurementTexts texts;
    for (const ReadingInfo &info : READING_TABLE) {
        const Reading &reading = m.*info.reading;
        texts.*info.text = FormatReading(reading.raw, reading.decimals, info.width);
    }
    return texts;
}

// Written from the integer, so every text is the exact decimal value. The
// readings used to go through a float and printf; for 16-bit raw values
// that never changed a shown digit, so the texts are the same.
QString FormatReading(int raw, int decimals, int width)
{
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const long long magnitude = std::llabs(static_cast<long long>(raw));

    QString text;
    if (raw < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / scale);
    if (decimals > 0) {
        text += QLatin1Char('.');
        text += QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    }
    return text.rightJustified(width, QLatin1Char(' '));
}
