// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// Everything the command line of qelvo-sim can ask for.
struct SimulatorOptions
{
    QString link;              // symbolic link to the device, empty for none
    int latencyMs = 20;        // delay of every reply
    quint32 seed = 1;          // drift of the readings
    bool steady = false;       // readings stay at their base values

    double oxygen = 20.9;      // %
    double pressure = 101.3;   // kPa
    double temperature = 25.0; // degrees Celsius
    double flow = 5.0;         // m3/min at actual conditions

    int abnormalBits = 0;      // status byte 3, bits 0 to 3
    int preheatMs = 10000;
    int calibrationMs = 3000;  // length of one calibration point or a zeroing
    int holdMs = 5000;         // how long a final code is reported
    bool failCalibration = false;

    bool silent = false;
    bool noHandshake = false;
    bool late = false;
    int strayBytes = 0;        // junk before every fifth reply
    int noiseBytesPerSecond = 0; // unasked junk, one byte per write
    int noiseFromMs = 0;       // when the noise starts, from the simulator's start
    int noiseMs = 0;           // how long it lasts; 0 for as long as the simulator runs
    bool badChecksum = false;

    bool log = false;
};

inline constexpr int LATE_REPLY_MS = 400;

enum class SimulatorCommandLine { Run, Exit, Error };

// Parses arguments (argv[0] included). --help and --version put their text
// in output and give Exit; anything malformed gives Error with one line.
SimulatorCommandLine ParseSimulatorCommandLine(const QStringList &arguments, SimulatorOptions &options,
                                               QString &output, QString &error);
