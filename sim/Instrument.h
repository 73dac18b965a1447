// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sim/CalibrationChannel.h"
#include "sim/Replies.h"
#include "sim/SimulatorOptions.h"
#include "sim/ZeroingChannel.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

// The analyzer as the tool sees it over the line: it answers the three
// requests and carries out the calibration commands. The clock is given
// by the caller (milliseconds since start), so everything here is a
// function of the frames received and the times they came in.
class Instrument
{
public:
    explicit Instrument(const SimulatorOptions &options);

    // One whole, well-formed frame from the tool. Returns the reply with a
    // correct checksum, or nothing for commands that get none and for
    // frames the instrument does not know.
    QByteArray handle(qint64 now, QByteArrayView frame);

    Readings readings(qint64 now);
    StatusData status(qint64 now);

private:
    enum Quantity { Oxygen, Pressure, Temperature, Flow, QuantityCount };

    static std::optional<Quantity> quantityOf(int channel);
    static CalibrationChannel channelFor(Quantity quantity, const SimulatorOptions &options);
    void advance(qint64 now);
    double drift(Quantity quantity, qint64 now) const;

    SimulatorOptions m_options;
    std::array<double, QuantityCount> m_base{};
    std::array<double, QuantityCount> m_phase{};
    // Indexed by Quantity: the calibration of each measured quantity.
    std::array<CalibrationChannel, QuantityCount> m_calibrations;
    ZeroingChannel m_zeroing;
};
