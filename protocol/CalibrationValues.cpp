// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/CalibrationValues.h"

// Every product and quotient below is rounded to double on its own, in the
// order written: the instrument's expected values depend on it (2.3 % is
// 229, not 230). The build uses strict ISO mode, so nothing is fused.

std::optional<std::int32_t> FrameValue(double scaled)
{
    // Written so that NaN fails too.
    if (!(scaled > -1.0 && scaled < 65536.0))
        return std::nullopt;
    return static_cast<std::int32_t>(scaled);
}

std::optional<std::int32_t> PressureValue(double kPa)
{
    return FrameValue(kPa * 10);
}

std::optional<std::int32_t> TemperatureValue(double celsius)
{
    return FrameValue(celsius * 10);
}

std::optional<std::int32_t> OxygenValue(double percent)
{
    return FrameValue(percent * 100);
}

std::optional<std::int32_t> FlowValue(double standardFlow, double pressure, double temperature,
                                      double standardTemperature)
{
    double a = standardFlow * 101.32;
    a = a * (273.15 + temperature);
    double b = (273.15 + standardTemperature) * pressure;
    b = b * 60;
    // A standard temperature at or below absolute zero makes no flow; the
    // quotient would otherwise truncate to a plausible 0.
    if (!(b > 0))
        return std::nullopt;
    double r = a / b;
    r = r * 100;
    return FrameValue(r);
}

bool FlowPointRefused(double standardFlow, double pressure)
{
    return static_cast<std::int32_t>(standardFlow) == 0 || static_cast<std::int32_t>(pressure) == 0;
}
