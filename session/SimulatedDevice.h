// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// A device of the simulated instrument, announced in the user's runtime
// folder for as long as the simulator serves it, so that a front end that
// opens it, by whatever path or link, knows it talks to no real
// instrument: its calibrations go to the simulated journal and what it
// publishes is marked as simulated.
//
// The announcement is a file in a folder of this user's alone, named after
// the device's number and holding its path, on which the simulator keeps a
// lock: one left behind by a simulator that was killed holds no lock, and
// counts for nothing.
class SimulatedDevice
{
public:
    SimulatedDevice() = default;
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice &) = delete;
    SimulatedDevice &operator=(const SimulatedDevice &) = delete;

    // The simulator's side: announces the character device at path until
    // withdraw() or the end of this object.
    bool announce(const QString &path, QString &error);
    void withdraw();

    // The front ends' side: whether the device at path (links followed) is
    // announced by a simulator that runs, or served by one this process
    // started itself (see started()).
    static bool isSimulated(const QString &path);
    // A simulator this process started serves the device at path, until
    // ended() says it does no more: known without the runtime folder.
    static void started(const QString &path);
    static void ended(const QString &path);

    // Where the announcements are: qelvo-sim in the user's runtime folder.
    static QString folder();

private:
    QString m_entry;
    int m_descriptor = -1;
};
