#include "app/CQelvoApp.h"
#include "app/CommandLine.h"
#include "app/PortCommands.h"
#include "app/SimulatorLauncher.h"
#include "device/PortMap.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    // Read before any window system is touched, so that --help works
    // anywhere and a bad mapping is refused before a window opens.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLineOptions options;
    QString output;
    QString error;
    switch (ParseCommandLine(arguments, options, output, error)) {
    case CommandLineResult::Exit:
        std::fputs(qPrintable(output), stdout);
        return 0;
    case CommandLineResult::Error:
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(error));
        return 2;
    case CommandLineResult::Run:
        break;
    }
    for (const QString &warning : LoadPortMap(options))
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(warning));
    if (options.listPorts || options.savePorts)
        return RunPortCommands(options);
    CQelvoApp app(argc, argv);

    SimulatorLauncher simulator;
    if (options.simulate) {
        if (!simulator.start(options.simulatorArguments, error)) {
            if (error.isEmpty())
                return 0;
            std::fprintf(stderr, "qelvo: cannot start the simulated instrument: %s\n", qPrintable(error));
            return 1;
        }
        PortMap::setDevice(QStringLiteral("COM2"), simulator.devicePath());
    }

    app.InitInstance();
    return 0;
}
