// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cli/CliOptions.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/StatusDecoding.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

// One step of a calibration as it happens, for standard output.
struct CalibrationStep
{
    QString event;     // sent, running, ended, result
    QString procedure; // flow ... zeroing
    QString point;     // high, low, zeroing; empty for the result
    std::optional<int> v{};
    QString frame{};   // hex, for sent
    QString text{};    // the window's state text, for running and ended
    std::optional<int> status{}; // the exit status, for result
};

// What qelvo-cli prints, in the format asked for: the readings and states
// of read, the records of watch (JSON Lines for json), the steps of a
// calibration. Every record is flushed as it is written; the first write
// that fails is told to failed with its errno, and nothing is written after.
class RecordWriter
{
public:
    explicit RecordWriter(OutputFormat format, std::FILE *out = stdout);
    void onFailure(std::function<void(int error)> failed) { m_failed = std::move(failed); }

    void read(const Measurement &measurement, const StatusResult &status);
    void watch(const Measurement &measurement);
    void watch(const StatusResult &status);
    void step(const CalibrationStep &step);

    // The JSON of each part, as the records hold it.
    static QString readingsJson(const Measurement &measurement);
    static QString statusJson(const StatusResult &status); // its members, without braces
    static QString jsonString(const QString &text);

private:
    static QStringList csvColumns();
    static QStringList csvReadings(const Measurement &measurement);
    static QStringList csvStatus(const StatusResult &status);
    static QList<QStringList> textStatus(const StatusResult &status);
    static QString textLamps(const StatusResult &status);
    void line(const QString &text);
    void put(const QByteArray &bytes);
    void csvHeaderOnce(const QStringList &columns);
    void csvRow(const QStringList &cells);

    OutputFormat m_format;
    std::FILE *m_out;
    bool m_header = false;
    bool m_broken = false;
    std::function<void(int)> m_failed;
};
