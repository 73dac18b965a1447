// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/ReportModule.h"

#include "report/ReportPlugin.h"
#include "session/ModuleLoader.h"

ReportPlugin *ReportModule::plugin(QString &error)
{
    static ModuleLoader module(FILE_NAME, "QELVO_REPORT_MODULE", "the calibration record's module",
                               QELVO_REPORT_PLUGIN_IID);
    ReportPlugin *plugin = qobject_cast<ReportPlugin *>(module.instance(error));
    // Installed from packages, the module comes with a package of its own,
    // which neither program needs for anything else.
    if (!plugin)
        error += QStringLiteral(" (the calibration record's module, of the package %1)").arg(QLatin1String(PACKAGE));
    return plugin;
}
