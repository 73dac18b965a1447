// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/StatusDecoding.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"
#include "protocol/StateKeys.h"

namespace {
// Byte 3: sensor bits and the preheating bit; bits 5 to 7 are not used.
constexpr std::uint8_t BIT_FLOW_LOW_RANGE = 0x01;
constexpr std::uint8_t BIT_OXYGEN_ABNORMAL = 0x02;
constexpr std::uint8_t BIT_PRESSURE_ABNORMAL = 0x04;
constexpr std::uint8_t BIT_TEMPERATURE_ABNORMAL = 0x08;
constexpr std::uint8_t BIT_PREHEATING = 0x10;

// Where each channel's 4-bit calibration field sits: byte and whether it is
// the high nibble. The high nibble of byte 6 is not used.
struct Field
{
    int byte;
    bool high;
};
// Filled by channel constant, so the order of the channels does not matter here. The preheat
// channel keeps an empty entry because its code is a single bit of byte 3.
constexpr std::array<std::optional<Field>, CHANNEL_COUNT> FIELDS = [] {
    std::array<std::optional<Field>, CHANNEL_COUNT> fields{};
    fields[CH_OXYGEN] = Field{4, false};
    fields[CH_FLOW] = Field{4, true};
    fields[CH_PRESSURE] = Field{5, false};
    fields[CH_O2ZERO] = Field{5, true};
    fields[CH_TEMPERATURE] = Field{6, false};
    return fields;
}();

QString sensorText(std::uint8_t byte, std::uint8_t bit, State whenSet)
{
    return StateText((byte & bit) ? whenSet : State::Normal);
}

QString waiting(CalibrationPoint point)
{
    return StateText(point == CalibrationPoint::Low ? State::WaitingLow : State::WaitingHigh);
}

QString running(CalibrationPoint point)
{
    return StateText(point == CalibrationPoint::Low ? State::RunningLow : State::RunningHigh);
}

// No case gives a flag or a button state, so the window leaves both alone. A code outside the
// three shows an empty text and a steady lamp.
CalibrationRow zeroingRow(int code)
{
    switch (code) {
    case ZERO_SUCCESS:
        return {StateText(State::ZeroSucceeded), LAMP_GREEN, std::nullopt, std::nullopt};
    case ZERO_FAILURE:
        return {StateText(State::ZeroFailed), LAMP_GREEN, std::nullopt, std::nullopt};
    case ZERO_RUNNING:
        return {StateText(State::Zeroing), LAMP_BLINK, std::nullopt, std::nullopt};
    default:
        return {QString(), LAMP_GREEN, std::nullopt, std::nullopt};
    }
}
} // namespace

// The reply must hold at least seven bytes, as bytes 3 to 6 are read unchecked. A byte 4 of 0x52
// gives oxygen code 2 from the low nibble and flow code 5 from the high one.
std::array<int, CHANNEL_COUNT> ReadStatusCodes(const std::uint8_t *reply)
{
    std::array<int, CHANNEL_COUNT> codes{};
    codes[CH_PREHEAT] = (reply[3] & BIT_PREHEATING) ? 1 : 0;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        // Preheat has no field, so the bit stored above survives the loop.
        if (const std::optional<Field> field = FIELDS[channel]) {
            const std::uint8_t byte = reply[field->byte];
            codes[channel] = field->high ? byte >> 4 : byte & 0x0F;
        }
    }
    return codes;
}

StatusResult DecodeStatus(const std::uint8_t *reply)
{
    const std::uint8_t sensors = reply[3];
    StatusResult status;
    status.flowState = sensorText(sensors, BIT_FLOW_LOW_RANGE, State::LowRange);
    status.oxygenState = sensorText(sensors, BIT_OXYGEN_ABNORMAL, State::Abnormal);
    status.pressureState = sensorText(sensors, BIT_PRESSURE_ABNORMAL, State::Abnormal);
    status.temperatureState = sensorText(sensors, BIT_TEMPERATURE_ABNORMAL, State::Abnormal);
    status.codes = ReadStatusCodes(reply);
    status.channels[CH_PREHEAT].lamp = status.codes[CH_PREHEAT] ? LAMP_BLINK : LAMP_GREEN;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        // The assignment replaces the whole row, which would discard the lamp just set for
        // preheat.
        if (channel != CH_PREHEAT)
            status.channels[channel] = CalibrationRowOf(channel, status.codes[channel]);
    }
    return status;
}

// While the instrument waits for the second point the flag asks for it;
// otherwise it goes back to the first. While a point runs the flag stays and
// the button is disabled.
CalibrationRow CalibrationRowOf(int channel, int code)
{
    const CalibrationProcedure *procedure = ProcedureOf(channel);
    // A channel without a procedure gets the default row: no text, a steady lamp, flag and button
    // untouched.
    if (!procedure)
        return {};
    // Zeroing has its own set of codes, so it must branch off before the field is compared with
    // the CAL_ values.
    if (procedure->isZeroing())
        return zeroingRow(code);
    const CalibrationPoint first = procedure->first;
    const CalibrationPoint second = procedure->second();
    // Nothing is running in these states: the lamp is steady, the button is enabled, and the flag
    // is set to the point that should be taken next.
    const auto settled = [&](const QString &text, std::int32_t flag) {
        return CalibrationRow{text, LAMP_GREEN, flag, true};
    };
    const auto inProgress = [](const QString &text) { return CalibrationRow{text, LAMP_BLINK, std::nullopt, false}; };
    switch (code) {
    // The codes speak of first and second, not of low and high; the procedure translates. Where
    // the second point is the high one, this shows 等待高点标定.
    case CAL_WAIT_SECOND:
        return settled(waiting(second), procedure->flagForSecond());
    case CAL_FIRST_RUNNING:
        return inProgress(running(first));
    case CAL_DONE:
        return settled(StateText(State::Succeeded), procedure->flagForFirst());
    case CAL_FAILED:
        return settled(StateText(State::Failed), procedure->flagForFirst());
    case CAL_SECOND_RUNNING:
        return inProgress(running(second));
    // Any other value of the field, not only an idle one, offers the first point again with an
    // empty text.
    default:
        return settled(QString(), procedure->flagForFirst());
    }
}

