// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"
#include "session/CsvFile.h"
#include "session/FailureNotice.h"

#include <optional>

// --record FILE: one CSV row for every decoded reply, with what the window
// shows after it: the five readings as numbers, the sensor states, the
// calibration state texts and the six lamps. Columns the tool has had no
// reply for yet stay empty.
class ReadingsRecord
{
public:
    explicit ReadingsRecord(const QString &path);

    static const QStringList &header();
    // Opens (or creates) the file for appending, without blocking; the
    // reason goes to error. A FIFO that no one reads yet fails with
    // noReader() true.
    bool open(QString &error);
    bool noReader() const { return m_file.noReader(); }
    void measurementDecoded(const Measurement &measurement);
    void statusDecoded(const StatusResult &status);

private:
    void write(const QString &reply);

    CsvFile m_file;
    std::optional<Measurement> m_measurement;
    std::optional<StatusResult> m_status;
    FailureNotice m_failure;
};
