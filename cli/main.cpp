// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/ExitStatus.h"
#include "cli/ReportRun.h"
#include "cli/StandardOutput.h"
#include "session/Logging.h"
#include "session/PortListing.h"
#include "session/PortMap.h"
#include "session/PortSettings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <memory>
#include <cstdio>

int main(int argc, char **argv)
{
    // report lets it go for the QGuiApplication of its PDF.
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelvo-cli"));
    InstallLogging(QStringLiteral("qelvo-cli"));
    // The run says itself what became of the port, in its own words: the
    // session's lines speak of a window that waits for the device.
    QLoggingCategory::setFilterRules(QStringLiteral("qelvo.port.warning=false\nqelvo.port.info=false"));

    CliOptions options;
    QString output;
    QString error;
    switch (ParseCliCommandLine(QCoreApplication::arguments(), options, output, error)) {
    case CliParse::Exit:
        // The help is longer than stdio's buffer: a write can fail before
        // the flush, and its reason is the one to give.
        errno = 0;
        if (std::fputs(qPrintable(output), stdout) < 0)
            return StandardOutput::failureStatus(errno ? errno : EIO);
        return StandardOutput::flush();
    case CliParse::Error:
        std::fprintf(stderr, "qelvo-cli: %s\nTry 'qelvo-cli --help'.\n", qPrintable(error));
        return ExitStatus::Usage;
    case CliParse::Run:
        break;
    }

    // The window's mappings, then the one of --device.
    QStringList warnings;
    for (const auto &[name, path] : PortSettings().load(warnings))
        PortMap::setSavedDevice(name, path);
    for (const QString &warning : warnings)
        std::fprintf(stderr, "qelvo-cli: %s\n", qPrintable(warning));
    if (!options.device.isEmpty())
        PortMap::setDeviceNamedByPath(PortMap::portName(options.portIndex), options.device);

    // A reader that went away must not end us before the port is released:
    // the write that finds it gone says so.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.command == CliCommand::Report)
        return RunReport(options, app, argc, argv);
    if (options.command == CliCommand::Ports) {
        for (const QString &line : PortListing())
            std::printf("%s\n", qPrintable(line));
        return StandardOutput::flush();
    }

    CliRun run(options);
    return run.exec();
}
