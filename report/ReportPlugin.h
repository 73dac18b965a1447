// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

#include <QString>
#include <QtPlugin>

class QWidget;

// What the calibration record's module offers: its PDF and its print
// preview. The interface's version is in its name; a change to
// CalibrationRecord or to this class gives it a new one.
class ReportPlugin
{
public:
    virtual ~ReportPlugin() = default;
    // Writes the PDF to path. Fonts need a QGuiApplication: where the
    // program has none, one is made on the offscreen platform for the
    // time of the call, so that no display is needed; the program's
    // QCoreApplication must be gone by then.
    virtual bool writePdf(int &argc, char **argv, const CalibrationRecord &record, const QString &path,
                          QString &error) = 0;
    // The print preview, modal over parent; from it the technician prints
    // through Qt's print dialog, to a printer or to a PDF file.
    virtual void preview(QWidget *parent, const CalibrationRecord &record) = 0;
};

#define QELVO_REPORT_PLUGIN_IID "org.qelvo.ReportPlugin/1.0"
Q_DECLARE_INTERFACE(ReportPlugin, QELVO_REPORT_PLUGIN_IID)
