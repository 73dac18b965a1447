// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/SimulatedDevice.h"
#include "session/StopSignals.h"
#include "sim/DeviceLink.h"
#include "sim/PseudoTerminal.h"
#include "sim/SimulatorOptions.h"
#include "sim/SimulatorServer.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

// Puts a simulated instrument on a pseudo-terminal and serves it until a stop signal or an
// unreadable terminal ends the event loop. The command line is settled first, so a run that just
// prints text or is refused opens no device. After that come stop signals, terminal, optional link
// and announcement, then the path on stdout, and last the server. The steps share one error
// string. The exit code is 2 for a bad command line and 1 for a failed set-up or a lost terminal.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelvo-sim"));

    SimulatorOptions options;
    QString output;
    QString error;
    switch (ParseSimulatorCommandLine(QCoreApplication::arguments(), options, output, error)) {
    case SimulatorCommandLine::Exit:
        std::fputs(qPrintable(output), stdout);
        return 0;
    case SimulatorCommandLine::Error:
        std::fprintf(stderr, "qelvo-sim: %s\n", qPrintable(error));
        return 2;
    case SimulatorCommandLine::Run:
        break;
    }

    // A reader of our output that went away must not kill us before the
    // link is removed.
    std::signal(SIGPIPE, SIG_IGN);
    StopSignals stopSignals;
    PseudoTerminal line;
    DeviceLink link;
    // The chain stops at the first failure, so error holds that step's reason. The link comes last
    // because it needs the device path that open() provides.
    if (!stopSignals.install(error) || !line.open(error)
        || (!options.link.isEmpty() && !link.create(options.link, line.devicePath(), error))) {
        std::fprintf(stderr, "qelvo-sim: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&stopSignals, &StopSignals::raised, &app, [] { QCoreApplication::quit(); });
    // Before the path goes out: whoever opens the device knows it is ours.
    SimulatedDevice announcement;
    // A failure here is a warning: the simulator runs on without the announcement.
    if (!announcement.announce(line.devicePath(), error))
        std::fprintf(stderr, "qelvo-sim: %s; the tools cannot tell that %s is simulated\n", qPrintable(error),
                     qPrintable(line.devicePath()));

    std::printf("%s\n", qPrintable(line.devicePath()));
    // Into a pipe stdout is buffered, and a program waiting for the path would not get it without
    // the flush.
    std::fflush(stdout);

    // Declared after line, so it is destroyed first, while the terminal it refers to still exists.
    SimulatorServer server(options, line, stdout);
    QObject::connect(&server, &SimulatorServer::failed, &app, [] {
        std::fputs("qelvo-sim: the pseudo-terminal cannot be read any more\n", stderr);
        QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}
