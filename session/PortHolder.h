// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

// Who holds a serial device that would not open for being busy.
namespace PortHolder {
// The process id in the device's lock file, where there is one and the
// process is still there.
std::optional<qint64> lockPid(const QString &device);
} // namespace PortHolder
