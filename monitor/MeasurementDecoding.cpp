#include "monitor/MeasurementDecoding.h"

// Placeholder until the decoding lands.
MeasurementTexts DecodeMeasurement(const std::uint8_t *)
{
    return {};
}

QString FormatReading(int, int, int)
{
    return {};
}
