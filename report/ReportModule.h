// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class ReportPlugin;

// The record's PDF and its print preview are in a module of their own (Qt
// Gui, Widgets and PrintSupport), loaded only when one is asked for: read,
// watch, calibrate and zero never map those libraries. It is looked for as
// every module of the tool is (session/ModuleLoader); QELVO_REPORT_MODULE
// names the one file to take instead. The Debian package qelvo-report
// holds it, so that qelvo-cli itself needs no Qt Gui.
namespace ReportModule {
inline constexpr const char *FILE_NAME = "qelvo-report.so";
inline constexpr const char *PACKAGE = "qelvo-report";

// The module's plugin, or null with the reason in error.
ReportPlugin *plugin(QString &error);
} // namespace ReportModule
