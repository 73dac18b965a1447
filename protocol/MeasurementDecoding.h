// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <cstdint>

// One reading as the instrument sends it: a whole number of tenths or
// hundredths.
struct Reading
{
    int raw = 0;
    int decimals = 0;

    double value() const;
    // The exact decimal value, unpadded: what the window shows, trimmed.
    QString number() const;
};

// The decimal places each reading is sent with.
inline constexpr int OXYGEN_DECIMALS = 2;
inline constexpr int PRESSURE_DECIMALS = 1;
inline constexpr int TEMPERATURE_DECIMALS = 1;
inline constexpr int FLOW_DECIMALS = 2;

// The five readings of one measurement reply (bytes 3 to 12 are read).
struct Measurement
{
    Reading oxygen;      // % in hundredths
    Reading pressure;    // kPa in tenths
    Reading temperature; // ℃ in tenths, signed
    Reading flowActual;  // m³/min in hundredths
    Reading flowStd;     // m³/min in hundredths
};

Measurement ReadMeasurement(const std::uint8_t *reply);

// The five texts of one measurement reply.
struct MeasurementTexts
{
    QString oxygen;      // control 1026, "%4.2f" of raw / 100
    QString pressure;    // control 1024, "%4.1f" of raw / 10
    QString temperature; // control 1025, "%4.1f" of signed raw / 10
    QString flowActual;  // control 1021, "%5.2f" of raw / 100
    QString flowStd;     // control 1023, "%5.2f" of raw / 100
};

// Each reading of a measurement reply, in the reply's order: where it sits,
// how it is shown and what it is called. The window, the record and the
// trend all take a reading's caption, unit and decimals from here.
struct ReadingInfo
{
    Reading Measurement::*reading;
    QString MeasurementTexts::*text;
    int offset;       // of its high byte in the reply
    bool isSigned;    // two's complement
    int decimals;
    int width;        // of the window's text, at least
    const char *caption; // the window's caption of the reading
    const char *name;    // in English, for files and scripts
    const char *unit;
};

inline constexpr int READING_COUNT = 5;
inline constexpr ReadingInfo READING_TABLE[READING_COUNT] = {
    {&Measurement::oxygen, &MeasurementTexts::oxygen, 3, false, OXYGEN_DECIMALS, 4, "氧气浓度", "oxygen", "%"},
    {&Measurement::pressure, &MeasurementTexts::pressure, 5, false, PRESSURE_DECIMALS, 4, "压力", "pressure", "kPa"},
    {&Measurement::temperature, &MeasurementTexts::temperature, 7, true, TEMPERATURE_DECIMALS, 4, "温度",
     "temperature", "℃"},
    {&Measurement::flowActual, &MeasurementTexts::flowActual, 9, false, FLOW_DECIMALS, 5, "非标准状态流量",
     "actual flow", "m³/min"},
    {&Measurement::flowStd, &MeasurementTexts::flowStd, 11, false, FLOW_DECIMALS, 5, "标准状态流量", "standard flow",
     "m³/min"},
};

MeasurementTexts DecodeMeasurement(const std::uint8_t *reply);
MeasurementTexts MeasurementTextsOf(const Measurement &measurement);

// raw / 10^decimals written with that many decimals, right-aligned in at
// least `width` characters; identical to printf of the single-precision
// quotient, for every 16-bit raw value.
QString FormatReading(int raw, int decimals, int width);
