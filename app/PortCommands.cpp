// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/PortCommands.h"

#include "app/CommandLine.h"
#include "session/PortList.h"
#include "session/PortListing.h"
#include "session/PortMap.h"
#include "session/PortSettings.h"

#include <QFileInfo>

#include <cstdio>

namespace {
int savePorts(const CommandLineOptions &options)
{
    PortSettings::Mappings stored;
    for (const auto &[name, given] : options.ports) {
#ifdef Q_OS_WIN
        const QString path = given;
#else
        // Made absolute first, since a relative path would mean another file when a later start
        // has another working folder: "ttyS0" given in /dev becomes "/dev/ttyS0". A missing device
        // is noted but still stored.
        const QString path = StablePath(QFileInfo(given).absoluteFilePath());
        if (!QFileInfo::exists(path))
            std::fprintf(stderr, "qelvo: note: %s does not exist at the moment; saved as given\n", qPrintable(path));
#endif
        stored.append({name, path});
    }
    const PortSettings settings;
    QString error;
    if (!settings.save(stored, error)) {
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(error));
        return 1;
    }
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // The loop above appended exactly one entry per option, so index i names the same mapping
        // in both lists.
        const QString &given = options.ports[i].second;
        // The path as typed is shown only where storing changed it.
        const QString note = stored[i].second == given ? QString() : QStringLiteral("  (given as %1)").arg(given);
        std::printf("%s=%s%s\n", qPrintable(stored[i].first), qPrintable(stored[i].second), qPrintable(note));
    }
    std::printf("Saved in %s\n", qPrintable(settings.filePath()));
    return 0;
}
} // namespace

QStringList LoadPortMap(const CommandLineOptions &options)
{
    QStringList warnings;
    for (const auto &[name, path] : PortSettings().load(warnings))
        PortMap::setSavedDevice(name, path);
    // Must follow the saved mappings, so that the command line's are laid over them.
    for (const auto &[name, path] : options.ports)
        PortMap::setDevice(name, path);
    return warnings;
}

int RunPortCommands(const CommandLineOptions &options)
{
    if (options.savePorts) {
        // A failed save ends here with its code, and the listing is not printed.
        if (const int code = savePorts(options); code != 0)
            return code;
    }
    if (options.listPorts) {
        for (const QString &line : PortListing())
            std::printf("%s\n", qPrintable(line));
    }
    return 0;
}
