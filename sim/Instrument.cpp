// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/Instrument.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Standard conditions of the flow at standard conditions: 101.32 kPa, 20 degrees.
constexpr double STANDARD_PRESSURE = 101.32;
constexpr double STANDARD_KELVIN = 273.15 + 20.0;

// How far each quantity wanders from its base (slow swing, then a little
// noise), in the unit of the reading: oxygen, pressure, temperature, flow.
constexpr std::array<double, 4> SWING = {0.08, 0.25, 0.6, 0.12};
constexpr std::array<double, 4> NOISE = {0.01, 0.05, 0.05, 0.02};
constexpr double SLOW_PERIOD_MS = 90000;
constexpr double FAST_PERIOD_MS = 23000;
constexpr qint64 NOISE_STEP_MS = 500;

// A well-mixed 32-bit value from a few integers, so that the noise at a
// given time is the same however often it is asked for.
std::uint32_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(x ^ (x >> 31));
}

int RawValue(QByteArrayView frame)
{
    return static_cast<std::uint8_t>(frame[3]) << 8 | static_cast<std::uint8_t>(frame[4]);
}

} // namespace

std::optional<Instrument::Quantity> Instrument::quantityOf(int channel)
{
    switch (channel) {
    case CH_OXYGEN:
        return Oxygen;
    case CH_PRESSURE:
        return Pressure;
    case CH_TEMPERATURE:
        return Temperature;
    case CH_FLOW:
        return Flow;
    default:
        return std::nullopt;
    }
}

// Each calibration runs its points in the order the tool's plan gives them.
CalibrationChannel Instrument::channelFor(Quantity quantity, const SimulatorOptions &options)
{
    static constexpr int CHANNELS[QuantityCount] = {CH_OXYGEN, CH_PRESSURE, CH_TEMPERATURE, CH_FLOW};
    const CalibrationProcedure *procedure = ProcedureOf(CHANNELS[quantity]);
    return CalibrationChannel(procedure->first == CalibrationPoint::High, {options.calibrationMs, options.holdMs},
                              options.failCalibration);
}

Instrument::Instrument(const SimulatorOptions &options)
    : m_options(options),
      m_calibrations{channelFor(Oxygen, options), channelFor(Pressure, options), channelFor(Temperature, options),
                     channelFor(Flow, options)},
      m_zeroing(options.calibrationMs, options.holdMs, options.failCalibration)
{
    m_base = {options.oxygen, options.pressure, options.temperature, options.flow};
    QRandomGenerator random(options.seed);
    for (double &phase : m_phase)
        phase = random.generateDouble() * 2 * std::numbers::pi;
}

QByteArray Instrument::handle(qint64 now, QByteArrayView frame)
{
    const auto command = static_cast<std::uint8_t>(frame[1]);
    const auto length = static_cast<std::uint8_t>(frame[2]);
    if (length == 0x03) {
        switch (command) {
        case CMD_HANDSHAKE:
            return HandshakeReply();
        case CMD_READ_MEASURE:
            return MeasureReply(readings(now));
        case CMD_READ_STATUS:
            return StatusReply(status(now));
        case CMD_O2_ZERO:
            m_zeroing.command(now);
            return {};
        default:
            return {};
        }
    }
    if (length != 0x05)
        return {};

    CalibrationPoint point;
    const CalibrationProcedure *procedure = ProcedureOfCommand(command, &point);
    const std::optional<Quantity> quantity = procedure ? quantityOf(procedure->channel) : std::nullopt;
    if (!quantity)
        return {};
    advance(now);
    m_calibrations[*quantity].command(now, point == procedure->first, RawValue(frame));
    return {};
}

void Instrument::advance(qint64 now)
{
    // A point that has run through leaves the reading at its reference
    // value: the reference gas or condition is what the sensor now sees.
    // The tool sends oxygen and flow in hundredths, pressure and
    // temperature in tenths.
    static constexpr std::array<double, QuantityCount> scale = {100, 10, 10, 100};
    for (int q = 0; q < QuantityCount; ++q) {
        if (const std::optional<int> reference = m_calibrations[q].advance(now))
            m_base[q] = *reference / scale[q];
    }
    m_zeroing.advance(now);
}

double Instrument::drift(Quantity quantity, qint64 now) const
{
    if (m_options.steady)
        return 0;
    const double t = static_cast<double>(now);
    const double swing = 0.7 * std::sin(2 * std::numbers::pi * t / SLOW_PERIOD_MS + m_phase[quantity])
        + 0.3 * std::sin(2 * std::numbers::pi * t / FAST_PERIOD_MS + 2 * m_phase[quantity]);
    const std::uint32_t h = Mix(std::uint64_t(m_options.seed) << 40 ^ std::uint64_t(quantity) << 32
                                ^ std::uint64_t(now / NOISE_STEP_MS));
    const double noise = h / 4294967295.0 * 2 - 1;
    return SWING[quantity] * swing + NOISE[quantity] * noise;
}

Readings Instrument::readings(qint64 now)
{
    advance(now);
    Readings r;
    r.oxygen = std::max(0.0, m_base[Oxygen] + drift(Oxygen, now));
    r.pressure = std::max(0.0, m_base[Pressure] + drift(Pressure, now));
    r.temperature = m_base[Temperature] + drift(Temperature, now);
    r.flowActual = std::max(0.0, m_base[Flow] + drift(Flow, now));
    // The same gas referred to standard pressure and temperature; kept away
    // from absolute zero so that an absurd --temperature gives no infinity.
    const double kelvin = std::max(1.0, 273.15 + r.temperature);
    r.flowStandard = r.flowActual * (r.pressure / STANDARD_PRESSURE) * (STANDARD_KELVIN / kelvin);
    return r;
}

StatusData Instrument::status(qint64 now)
{
    advance(now);
    const bool preheating = now < m_options.preheatMs;
    const auto code = [this](Quantity q) { return m_calibrations[q].code() & 0x0F; };
    return {
        static_cast<std::uint8_t>((m_options.abnormalBits & 0x0F) | (preheating ? 0x10 : 0)),
        static_cast<std::uint8_t>(code(Oxygen) | code(Flow) << 4),
        static_cast<std::uint8_t>(code(Pressure) | (m_zeroing.code() & 0x0F) << 4),
        static_cast<std::uint8_t>(code(Temperature)),
    };
}
