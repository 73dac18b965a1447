// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcessEnvironment>
#include <QString>

// This environment with the programs' settings, data and runtime folder in
// FOLDER: the simulator and the front ends started with it share the
// runtime folder (made, owner-only), as they do in a user's session.
QProcessEnvironment PrivateFolders(const QString &folder,
                                   QProcessEnvironment env = QProcessEnvironment::systemEnvironment());
