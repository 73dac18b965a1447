// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/ReportModule.h"

#include "session/ModuleLoader.h"

namespace {
ModuleLoader &loader()
{
    static ModuleLoader module(ReportModule::FILE_NAME, "QELVO_REPORT_MODULE", "the calibration record's module",
                               "qelvo_report_version");
    return module;
}
} // namespace

QStringList ReportModule::candidates()
{
    return loader().candidates();
}

ReportModule::WritePdf ReportModule::writePdf(QString &error)
{
    return reinterpret_cast<WritePdf>(loader().entry("qelvo_report_write_pdf", error));
}

ReportModule::Preview ReportModule::preview(QString &error)
{
    return reinterpret_cast<Preview>(loader().entry("qelvo_report_preview", error));
}
