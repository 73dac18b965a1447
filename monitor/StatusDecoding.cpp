#include "monitor/StatusDecoding.h"

// Placeholder until the decoding lands.
StatusResult DecodeStatus(const std::uint8_t *)
{
    return {};
}

CalibrationRow TwoPointRow(int)
{
    return {};
}

CalibrationRow TemperatureRow(int)
{
    return {};
}

ZeroingRow ZeroRow(int)
{
    return {};
}
