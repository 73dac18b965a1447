#include "app/SimulatorLauncher.h"

#include <QProcess>
#include <QTemporaryDir>

// Placeholder until the simulator lands.
SimulatorLauncher::SimulatorLauncher() = default;
SimulatorLauncher::~SimulatorLauncher() = default;

bool SimulatorLauncher::start(const QStringList &, QString &error)
{
    error = QStringLiteral("the simulator is not built yet");
    return false;
}

void SimulatorLauncher::stop() {}
