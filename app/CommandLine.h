// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the command line asks for.
struct CommandLineOptions
{
    QList<QPair<QString, QString>> ports; // COMn, device path
    bool listPorts = false; // print the system's serial ports and the mapping, then end
    bool savePorts = false; // store the --port mappings in the settings file, then end
    bool simulate = false;
    QStringList simulatorArguments; // everything after --simulate
    QString record; // --record FILE: the readings as CSV
    QString trace;  // --trace FILE: the bytes on the wire
    bool trend = false;
    QString broker; // --broker URL, over the settings file's; null when not given
};

enum class CommandLineResult { Run, Exit, Error };

// Parses arguments (argv[0] included) as the application object leaves
// them, Qt's own options taken out. --help and --version print their text
// and give Exit; --help-all prints help with Qt's options and ends the
// process with status 0; a malformed mapping gives Error and one line in
// error.
CommandLineResult ParseCommandLine(const QStringList &arguments, CommandLineOptions &options, QString &output,
                                   QString &error);
// The line that follows a refused command line.
QString UsageHint();
