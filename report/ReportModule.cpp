// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/ReportModule.h"

#include "report/ReportPlugin.h"
#include "session/ModuleLoader.h"

ReportPlugin *ReportModule::plugin(QString &error)
{
    static ModuleLoader module(FILE_NAME, "QELVO_REPORT_MODULE", "the calibration record's module",
                               QELVO_REPORT_PLUGIN_IID);
    return qobject_cast<ReportPlugin *>(module.instance(error));
}
