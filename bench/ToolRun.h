// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "bench/SimulatorLog.h"

#include <QString>
#include <QVector>

// One run of the tool against the simulator on the benchmark's X server:
// `qelvo-sim --log --link`, then `qelvo --port COM2=<link>`, watched from
// process start through a polling window of a set length.
class ToolRun {
public:
    struct Options {
        QString tool;
        QString simulator;
        // Given to the tool after its --port mapping, e.g. --trend.
        QStringList toolArguments;
        int pollSeconds = 60;
        // Preheating and all five calibrations kept running, so that all
        // six lamps blink.
        bool blinking = false;
        // Where the pointer rests while the tool polls: on the pressure
        // calibration button, or off the window.
        bool pointerOnButton = false;
        // The tool also shows its trend window and writes its record and
        // trace into the run's folder (--trend --record --trace).
        bool outputs = false;
        // Given to the simulator besides its log, link and preheating.
        QStringList simulatorFaults;
        // Resident memory is also sampled this many seconds into the
        // polling window.
        QVector<int> rssSampleSeconds;
    };

    struct Result {
        bool ok = false;
        QString error;
        // Start-up, in ms from the tool's process start.
        double windowShownMs = 0;
        double firstHandshakeMs = 0;
        // Over the polling window.
        QVector<qint64> statusPeriodsMs;
        QVector<qint64> requestGapsMs;
        double cpuMs = 0;
        double windowSeconds = 0;
        double peakRssMiB = 0;
        QVector<double> rssSamplesMiB; // at Options::rssSampleSeconds
        int lampsBlinking = 0; // by the last status reply of the window
    };

    explicit ToolRun(const Options &options);
    Result run();

private:
    Options m_options;
};
