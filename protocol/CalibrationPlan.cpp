// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/CalibrationPlan.h"

#include "protocol/CalibrationValues.h"
#include "protocol/Frames.h"

namespace {
// Holds the table of calibration procedures and answers questions about it: which procedure
// belongs to a channel or a frame command, which point comes next, and which flags the channels
// start with. The lookups walk PLAN and return pointers into it, so the results stay valid while
// the program runs. PLAN copies the prompts and refers to the value arrays, so both must stay
// declared above it.
const QString PROMPT_HIGH_FIRST = QStringLiteral("请输入高量程标定点的值：");
const QString PROMPT_LOW_AFTER_HIGH = QStringLiteral("高量程校准成功，请输入低量程标定点值：");
const QString PROMPT_LOW_FIRST = QStringLiteral("请输入低量程标定点的值：");
const QString PROMPT_HIGH_AFTER_LOW = QStringLiteral("低量程校准成功，请输入高量程标定点值：");

// The order is the index order of PointValues: flow() reads v[0] to v[3] as standard flow,
// pressure, temperature and standard temperature. The last has no range here; FlowValue gives
// nothing when it makes the divisor zero or negative.
const PointValue FLOW_VALUES[] = {
    {QStringLiteral("标准流量"), QStringLiteral("m /h"), QStringLiteral("3"), QStringLiteral("m³/h"), ENTRY_RANGE},
    {QStringLiteral("压力"), QStringLiteral("KPa"), QString(), QStringLiteral("KPa"), ENTRY_RANGE},
    {QStringLiteral("温度"), QStringLiteral("℃"), QString(), QStringLiteral("℃"), GAS_TEMPERATURE_RANGE},
    {QStringLiteral("标准温度"), QStringLiteral("℃"), QString(), QStringLiteral("℃"), std::nullopt},
};
const PointValue OXYGEN_VALUE[] = {{QString(), QStringLiteral("%"), QString(), QStringLiteral("%"), ENTRY_RANGE}};
const PointValue TEMPERATURE_VALUE[] = {{QString(), QStringLiteral("℃"), QString(), QStringLiteral("℃"), ENTRY_RANGE}};
const PointValue PRESSURE_VALUE[] = {{QString(), QStringLiteral("kPa"), QString(), QStringLiteral("kPa"), ENTRY_RANGE}};

// The refusal comes first because it looks at the truncated entries: a standard flow of 0.9 counts
// as 0 and gives nothing, though FlowValue could still compute a number from it.
std::optional<std::int32_t> flow(const PointValues &v)
{
    if (FlowPointRefused(v[0], v[1]))
        return std::nullopt;
    return FlowValue(v[0], v[1], v[2], v[3]);
}

std::optional<std::int32_t> oxygen(const PointValues &v)
{
    return OxygenValue(v[0]);
}

std::optional<std::int32_t> temperature(const PointValues &v)
{
    return TemperatureValue(v[0]);
}

std::optional<std::int32_t> pressure(const PointValues &v)
{
    return PressureValue(v[0]);
}

// Rows follow the buttons, not the channel numbers, so look a channel up with ProcedureOf instead
// of indexing. The high command stands before the low one in every row, even for temperature,
// which starts low. Zeroing has no values and a null convert, so test isZeroing() before calling
// convert.
const std::array<CalibrationProcedure, 5> PLAN = {{
    {CH_FLOW, QStringLiteral("流量标定"),
     QStringLiteral("   仪器进行流量标定时，必须进行两点标定，首先进行高点标定，然后进行低点标定，否则视标定无效。"),
     PROMPT_HIGH_FIRST, PROMPT_LOW_AFTER_HIGH, CalibrationPoint::High, CMD_FLOW_CAL_HIGH, CMD_FLOW_CAL_LOW,
     FLOW_VALUES, &flow},
    {CH_OXYGEN, QStringLiteral("氧气标定"),
     QStringLiteral("   仪器进行氧气标定前，请确保风机已经关闭氧气必须进行两点标定，首先进行高点标定，然后进行低点标定，"
                    "否则视标定无效。"),
     PROMPT_HIGH_FIRST, PROMPT_LOW_AFTER_HIGH, CalibrationPoint::High, CMD_O2_CAL_HIGH, CMD_O2_CAL_LOW,
     OXYGEN_VALUE, &oxygen},
    {CH_O2ZERO, QStringLiteral("氧化锆调零"),
     QStringLiteral("   仪器调零前必须开着风机一分钟以上才能进行调零；调零过程中不得将流量分析仪的进口套在被测车辆上；"
                    "仪器附近也不要停放发动机启动的汽车。"),
     QStringLiteral("按下确定键后开始氧气调零"), QString(), CalibrationPoint::Zeroing, CMD_O2_ZERO, CMD_O2_ZERO, {},
     nullptr},
    {CH_TEMPERATURE, QStringLiteral("温度标定"),
     QStringLiteral("   仪器进行温度标定时，必须进行两点标定，首先进行低点标定，然后进行高点标定，否则视标定无效。"),
     PROMPT_LOW_FIRST, PROMPT_HIGH_AFTER_LOW, CalibrationPoint::Low, CMD_TEMP_CAL_HIGH, CMD_TEMP_CAL_LOW,
     TEMPERATURE_VALUE, &temperature},
    {CH_PRESSURE, QStringLiteral("压力标定"),
     QStringLiteral("   仪器进行压力标定时，必须进行两点标定，首先进行高点标定，然后进行低点标定，否则视标定无效。"),
     PROMPT_HIGH_FIRST, PROMPT_LOW_AFTER_HIGH, CalibrationPoint::High, CMD_PRES_CAL_HIGH, CMD_PRES_CAL_LOW,
     PRESSURE_VALUE, &pressure},
}};
} // namespace

// Zeroing has no second point and gives itself back.
CalibrationPoint CalibrationProcedure::second() const
{
    switch (first) {
    case CalibrationPoint::High:
        return CalibrationPoint::Low;
    case CalibrationPoint::Low:
        return CalibrationPoint::High;
    case CalibrationPoint::Zeroing:
        break;
    }
    return CalibrationPoint::Zeroing;
}

// With a flag of 2, temperature goes to the high point, but flow goes to the low one.
CalibrationPoint CalibrationProcedure::nextPoint(std::int32_t lowPointNext) const
{
    if (isZeroing())
        return CalibrationPoint::Zeroing;
    // The flag names the low point. A channel that starts low asks for it
    // only on exactly 1; the others on anything but 0.
    if (first == CalibrationPoint::Low)
        return lowPointNext == 1 ? CalibrationPoint::Low : CalibrationPoint::High;
    return lowPointNext != 0 ? CalibrationPoint::Low : CalibrationPoint::High;
}

const std::array<CalibrationProcedure, 5> &CalibrationPlan()
{
    return PLAN;
}

const CalibrationProcedure *ProcedureOf(int channel)
{
    for (const CalibrationProcedure &procedure : PLAN) {
        if (procedure.channel == channel)
            return &procedure;
    }
    return nullptr;
}

const CalibrationProcedure *ProcedureOfCommand(std::uint8_t command, CalibrationPoint *point)
{
    for (const CalibrationProcedure &procedure : PLAN) {
        if (command != procedure.highCommand && command != procedure.lowCommand)
            continue;
        // Zeroing is tested first: its two commands are equal, so 0xA1 would otherwise come out as
        // Low. For 0xA8 the result is the temperature row and Low. When no row matches, point is
        // left unwritten.
        if (point)
            *point = procedure.isZeroing() ? CalibrationPoint::Zeroing
                : command == procedure.lowCommand ? CalibrationPoint::Low
                                                  : CalibrationPoint::High;
        return &procedure;
    }
    return nullptr;
}

// Indexed by channel. Preheat has no procedure and keeps the 0 from the initialiser; only
// temperature starts low, so the result is {0, 0, 0, 1, 0, 0}.
std::array<std::int32_t, CHANNEL_COUNT> InitialLowPointFlags()
{
    std::array<std::int32_t, CHANNEL_COUNT> flags{};
    for (const CalibrationProcedure &procedure : PLAN)
        flags[procedure.channel] = procedure.isZeroing() ? 0 : procedure.flagForFirst();
    return flags;
}

// A value outside the enumeration gives an empty string.
QString PointName(CalibrationPoint point)
{
    switch (point) {
    case CalibrationPoint::High:
        return QStringLiteral("high");
    case CalibrationPoint::Low:
        return QStringLiteral("low");
    case CalibrationPoint::Zeroing:
        return QStringLiteral("zeroing");
    }
    return {};
}
