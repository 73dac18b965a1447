// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

// The port listing that `qelvo --list-ports` and `qelvo-cli ports` print:
// the system's serial ports, then what each port name of the selector
// opens and where that mapping comes from.
QStringList PortListing();
