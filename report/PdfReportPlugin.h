// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/ReportPlugin.h"

#include <QObject>

// The plugin of the qelvo-report module, which ReportModule loads.
class PdfReportPlugin : public QObject, public ReportPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QELVO_REPORT_PLUGIN_IID)
    Q_INTERFACES(ReportPlugin)

public:
    bool writePdf(int &argc, char **argv, const CalibrationRecord &record, const QString &path,
                  QString &error) override;
    void preview(QWidget *parent, const CalibrationRecord &record) override;
};
