// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

struct CommandLineOptions;

// Fills the port map: the settings file's mappings, then the command
// line's over them. Returns one line for each settings entry left out.
QStringList LoadPortMap(const CommandLineOptions &options);

// --save-ports, then --list-ports, each printing what it did; needs no
// window system. The exit code: 0, or 1 when the mappings could not be
// stored.
int RunPortCommands(const CommandLineOptions &options);
