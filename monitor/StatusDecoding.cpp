// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/StatusDecoding.h"

#include "device/Frames.h"

namespace {
// Byte 3: sensor bits and the preheating bit; bits 5 to 7 are not used.
constexpr std::uint8_t BIT_FLOW_LOW_RANGE = 0x01;
constexpr std::uint8_t BIT_OXYGEN_ABNORMAL = 0x02;
constexpr std::uint8_t BIT_PRESSURE_ABNORMAL = 0x04;
constexpr std::uint8_t BIT_TEMPERATURE_ABNORMAL = 0x08;
constexpr std::uint8_t BIT_PREHEATING = 0x10;

// Where each 4-bit calibration field sits: byte and whether it is the high
// nibble. The high nibble of byte 6 is not used.
struct Field
{
    int byte;
    bool high;
};
constexpr Field FIELD_OXYGEN{4, false};
constexpr Field FIELD_FLOW{4, true};
constexpr Field FIELD_PRESSURE{5, false};
constexpr Field FIELD_ZEROING{5, true};
constexpr Field FIELD_TEMPERATURE{6, false};

int code(const std::uint8_t *reply, Field field)
{
    const std::uint8_t byte = reply[field.byte];
    return field.high ? byte >> 4 : byte & 0x0F;
}

QString sensorText(std::uint8_t byte, std::uint8_t bit, const QString &whenSet)
{
    return (byte & bit) ? whenSet : QStringLiteral("正常");
}

CalibrationRow running(const char *text)
{
    return {QString::fromUtf8(text), LAMP_BLINK, std::nullopt, false};
}

CalibrationRow settled(const char *text, std::int32_t lowPointNext)
{
    return {QString::fromUtf8(text), LAMP_GREEN, lowPointNext, true};
}
} // namespace

StatusCodes ReadStatusCodes(const std::uint8_t *reply)
{
    return {code(reply, FIELD_OXYGEN), code(reply, FIELD_FLOW), code(reply, FIELD_PRESSURE), code(reply, FIELD_ZEROING),
            code(reply, FIELD_TEMPERATURE)};
}

StatusResult DecodeStatus(const std::uint8_t *reply)
{
    const std::uint8_t sensors = reply[3];
    const QString abnormal = QStringLiteral("不正常");

    StatusResult status;
    status.flowState = sensorText(sensors, BIT_FLOW_LOW_RANGE, QStringLiteral("低量程"));
    status.oxygenState = sensorText(sensors, BIT_OXYGEN_ABNORMAL, abnormal);
    status.pressureState = sensorText(sensors, BIT_PRESSURE_ABNORMAL, abnormal);
    status.temperatureState = sensorText(sensors, BIT_TEMPERATURE_ABNORMAL, abnormal);
    status.preheatLamp = (sensors & BIT_PREHEATING) ? LAMP_BLINK : LAMP_GREEN;
    status.codes = ReadStatusCodes(reply);
    status.oxygen = TwoPointRow(status.codes.oxygen);
    status.flow = TwoPointRow(status.codes.flow);
    status.pressure = TwoPointRow(status.codes.pressure);
    status.zeroing = ZeroRow(status.codes.zeroing);
    status.temperature = TemperatureRow(status.codes.temperature);
    return status;
}

// High point first: the flag goes to the low point (1) while the instrument
// waits for it, and back to the high point (0) otherwise. While a point is
// in progress the flag stays and the button is disabled.
CalibrationRow TwoPointRow(int code)
{
    switch (code) {
    case CAL_WAIT_SECOND:
        return settled("等待低点标定", 1);
    case CAL_FIRST_RUNNING:
        return running("正在高点标定");
    case CAL_DONE:
        return settled("标定成功", 0);
    case CAL_FAILED:
        return settled("标定失败", 0);
    case CAL_SECOND_RUNNING:
        return running("正在低点标定");
    default:
        return settled("", 0);
    }
}

// Temperature starts with its low point, so the flag runs the other way.
CalibrationRow TemperatureRow(int code)
{
    switch (code) {
    case CAL_WAIT_SECOND:
        return settled("等待高点标定", 0);
    case CAL_FIRST_RUNNING:
        return running("正在低点标定");
    case CAL_DONE:
        return settled("标定成功", 1);
    case CAL_FAILED:
        return settled("标定失败", 1);
    case CAL_SECOND_RUNNING:
        return running("正在高点标定");
    default:
        return settled("", 1);
    }
}

ZeroingRow ZeroRow(int code)
{
    switch (code) {
    case ZERO_SUCCESS:
        return {QStringLiteral("调零成功"), LAMP_GREEN};
    case ZERO_FAILURE:
        return {QStringLiteral("调零失败"), LAMP_GREEN};
    case ZERO_RUNNING:
        return {QStringLiteral("正在调零"), LAMP_BLINK};
    default:
        return {QString(), LAMP_GREEN};
    }
}
