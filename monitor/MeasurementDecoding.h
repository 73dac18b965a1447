#pragma once

#include <QString>

#include <cstdint>

// The five texts of one measurement reply (bytes 3 to 12 are read).
struct MeasurementTexts
{
    QString oxygen;      // control 1026, "%4.2f" of raw / 100
    QString pressure;    // control 1024, "%4.1f" of raw / 10
    QString temperature; // control 1025, "%4.1f" of signed raw / 10
    QString flowActual;  // control 1021, "%5.2f" of raw / 100
    QString flowStd;     // control 1023, "%5.2f" of raw / 100
};

MeasurementTexts DecodeMeasurement(const std::uint8_t *reply);

// raw / 10^decimals written with that many decimals, right-aligned in at
// least `width` characters; identical to printf of the single-precision
// quotient, for every 16-bit raw value.
QString FormatReading(int raw, int decimals, int width);
