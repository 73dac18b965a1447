// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/CalibrationPlan.h"
#include "session/PortMap.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

enum class CliCommand { Ports, Read, Watch, Calibrate, Zero, Report };
enum class OutputFormat { Text, Json, Csv };
enum class ReportFormat { Text, Html, Pdf };

// Everything the command line of qelvo-cli can ask for, read and checked.
struct CliOptions
{
    CliCommand command = CliCommand::Read;
    OutputFormat format = OutputFormat::Text;
    int portIndex = PortMap::START_PORT; // 0 is COM1
    QString device;     // --device: opened instead, named by its path
    std::optional<int> count;     // watch: replies
    std::optional<qint64> forMs;  // watch: how long
    std::optional<qint64> intervalMs; // watch: from request to request
    int channel = -1;   // calibrate and zero: CH_FLOW ... CH_O2ZERO
    std::optional<CalibrationPoint> point; // --point; nothing: both points
    // Checked already: the frame's v and the values of each point given.
    std::optional<QStringList> highTexts;
    std::optional<QStringList> lowTexts;
    qint64 timeoutMs = 0; // per point, or for the replies of read and watch
    QString brokerUrl;    // watch, calibrate, zero: --broker, over the settings file's url; null when not given
    // report: the period (local dates, both included), where it goes, and
    // what the settings file's [station] says unless given (null: not).
    ReportFormat reportFormat = ReportFormat::Text;
    bool portGiven = false; // report: only that port's calibrations
    QDate since;
    QDate until;
    QString output; // empty: standard output
    std::optional<QString> instrument;
    std::optional<QString> technician;
    bool simulated = false;
};

enum class CliParse { Run, Exit, Error };

// Parses arguments (argv[0] included). --help and --version put their text
// in output and give Exit; anything wrong gives Error with one line in
// error, the calibration dialog's own message for a refused value.
CliParse ParseCliCommandLine(const QStringList &arguments, CliOptions &options, QString &output, QString &error);

// The stable name of a procedure on the command line: flow, oxygen,
// temperature, pressure, zeroing.
QString ProcedureName(int channel);
