// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

// Starts qelvo-sim from beside the executable on a private device and
// stops it again; the simulator also ends when this process dies. The tool
// is given the simulator's link in a private folder, not its
// pseudo-terminal: a link names the device, while the terminal's number
// goes to the next program that asks for one once the simulator ends.
class SimulatorLauncher
{
public:
    SimulatorLauncher();
    ~SimulatorLauncher();

    // Starts the simulator with the given arguments and waits for its
    // device. False, with a reason in error, when it cannot be started;
    // false with an empty error when it ended cleanly without a device,
    // having printed what was asked (--help, --version).
    bool start(const QStringList &arguments, QString &error);
    // After a failed start: the simulator refused its arguments, and has
    // said why on standard error.
    bool argumentsRefused() const { return m_argumentsRefused; }
    // The link to the simulator's device; it goes when the simulator ends.
    QString devicePath() const { return m_devicePath; }
    void stop();

private:
    std::unique_ptr<QTemporaryDir> m_directory;
    std::unique_ptr<QProcess> m_process;
    QString m_devicePath;
    bool m_argumentsRefused = false;
};
