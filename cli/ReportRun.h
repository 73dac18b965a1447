// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cli/CliOptions.h"

#include <QCoreApplication>

#include <memory>

// qelvo-cli report: the calibration record of a period, from the journals
// alone. Text and HTML are written here; the PDF by the record's module,
// which makes a QGuiApplication on the offscreen platform in place of
// `app`, so that app is let go first. The exit status.
int RunReport(const CliOptions &options, std::unique_ptr<QCoreApplication> &app, int &argc, char **argv);
