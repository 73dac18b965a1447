// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"
#include "app/CQelvoApp.h"
#include "app/DisplayStart.h"
#include "app/PortCommands.h"
#include "app/RunRecorders.h"
#include "app/SimulatorLauncher.h"
#include "session/Logging.h"
#include "session/PortMap.h"

#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // A reader of the trace or of standard error that went away is a
    // failing file, not the end of the tool with its port still locked.
    std::signal(SIGPIPE, SIG_IGN);
    // The application object comes first, so that Qt takes its own options
    // (-platform, -style, -reverse) out of the command line and the help
    // names the program. Without a display it starts on the offscreen
    // platform, where help, version and a refused command line still work,
    // and the tool stops before its window; what that stand-in platform
    // has to say at start-up is of no interest.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const QString noDisplay = DisplayStart::missingDisplay(rawArguments, QProcessEnvironment::systemEnvironment());
    if (!noDisplay.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto displayStart = std::make_unique<DisplayStart>(noDisplay.isEmpty());
    CQelvoApp app(argc, argv);
    displayStart.reset();
    InstallLogging(QStringLiteral("qelvo"));

    CommandLineOptions options;
    QString output;
    QString error;
    switch (ParseCommandLine(QCoreApplication::arguments(), options, output, error)) {
    case CommandLineResult::Exit:
        std::fputs(qPrintable(output), stdout);
        return 0;
    case CommandLineResult::Error:
        std::fprintf(stderr, "qelvo: %s\n%s\n", qPrintable(error), qPrintable(UsageHint()));
        return 2;
    case CommandLineResult::Run:
        break;
    }
    for (const QString &warning : LoadPortMap(options))
        qCWarning(lcPort).noquote() << warning;
    if (options.listPorts || options.savePorts)
        return RunPortCommands(options);
    // The files asked for are opened before any window: a path that cannot
    // be written ends the run here, as a bad argument does.
    RunRecorders recorders;
    if (!recorders.open(options, error)) {
        if (recorders.stoppedWaiting())
            return 0; // stopped while a FIFO waited for its reader
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(error));
        return 2;
    }

    SimulatorLauncher simulator;
    if (options.simulate) {
        if (!simulator.start(options.simulatorArguments, error)) {
            if (error.isEmpty())
                return 0;
            // qelvo-sim has said what it could not read.
            if (simulator.argumentsRefused()) {
                std::fputs("Try 'qelvo --simulate --help'.\n", stderr);
                return 2;
            }
            std::fprintf(stderr, "qelvo: cannot start the simulated instrument: %s\n", qPrintable(error));
            return 1;
        }
        PortMap::setDevice(PortMap::portName(PortMap::START_PORT), simulator.devicePath());
    }

    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(noDisplay));
        return 1;
    }
    app.m_recorders = &recorders;
    app.InitInstance();
    return 0;
}
