#include "app/CQelvoApp.h"
#include "app/CommandLine.h"
#include "app/RunRecorders.h"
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
    // The files asked for are opened before any window: a path that cannot
    // be written ends the run here, as a bad argument does.
    RunRecorders recorders;
    if (!recorders.open(options, error)) {
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(error));
        return 2;
    }
    CQelvoApp app(argc, argv);
    for (const auto &[name, path] : options.ports)
        PortMap::setDevice(name, path);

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

    app.m_attach = [&recorders](CQelvoDlg &dlg) { recorders.attach(dlg); };
    app.InitInstance();
    return 0;
}
