// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MeasurementDecoding.h"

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
    return {{unsignedField(reply, 3), OXYGEN_DECIMALS},
            {unsignedField(reply, 5), PRESSURE_DECIMALS},
            {signedField(reply, 7), TEMPERATURE_DECIMALS},
            {unsignedField(reply, 9), FLOW_DECIMALS},
            {unsignedField(reply, 11), FLOW_DECIMALS}};
}

MeasurementTexts DecodeMeasurement(const std::uint8_t *reply)
{
    return MeasurementTextsOf(ReadMeasurement(reply));
}

MeasurementTexts MeasurementTextsOf(const Measurement &m)
{
    MeasurementTexts texts;
    texts.oxygen = FormatReading(m.oxygen.raw, m.oxygen.decimals, 4);
    texts.pressure = FormatReading(m.pressure.raw, m.pressure.decimals, 4);
    texts.temperature = FormatReading(m.temperature.raw, m.temperature.decimals, 4);
    texts.flowActual = FormatReading(m.flowActual.raw, m.flowActual.decimals, 5);
    texts.flowStd = FormatReading(m.flowStd.raw, m.flowStd.decimals, 5);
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
