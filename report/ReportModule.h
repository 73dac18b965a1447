// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

#include <QString>
#include <QStringList>

class QWidget;

// The record's PDF and its print preview, in a module of their own (Qt Gui,
// Widgets and PrintSupport) that is loaded only when one is asked for:
// read, watch, calibrate and zero never map those libraries. Looked for as
// every module of the tool is (session/ModuleLoader); QELVO_REPORT_MODULE
// names the one file to take instead.
namespace ReportModule {
inline constexpr const char *FILE_NAME = "qelvo-report.so";

// The module's entry points, resolved by name.
using WritePdf = bool (*)(int &argc, char **argv, const CalibrationRecord &record, const QString &path,
                          QString &error);
using Preview = void (*)(QWidget *parent, const CalibrationRecord &record);

QStringList candidates();
// Loaded and resolved, or null with the reason in error. Call them while
// the application object that found them is still there: WritePdf wants
// none at all (it makes its own on the offscreen platform), so the caller
// resolves it first and then lets its QCoreApplication go.
WritePdf writePdf(QString &error);
Preview preview(QString &error);
} // namespace ReportModule
