// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/ReportRun.h"

#include "cli/ExitStatus.h"
#include "cli/StandardOutput.h"
#include "report/HtmlReport.h"
#include "report/RecordRequest.h"
#include "report/ReportModule.h"
#include "report/ReportPlugin.h"
#include "report/TextReport.h"
#include "session/CalibrationJournal.h"
#include "session/PortMap.h"
#include "session/PortSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

namespace {
// Makes the calibration record from the journals and writes it as PDF, HTML or text, to a file or
// to standard output. RunReport fills a request from the options, refuses an output path that is a
// journal, finds the PDF module if one is needed, and then reads the journals, so these failures
// end the run before any output is begun. Failures with a message go through fail, which prints it
// and passes the exit status back.
int fail(const QString &text, int status)
{
    StandardOutput::say(text);
    return status;
}
} // namespace

// app is the caller's own pointer, because the PDF branch destroys the application. After a PDF
// run it is null, and the caller must not use it.
int RunReport(const CliOptions &options, std::unique_ptr<QCoreApplication> &app, int &argc, char **argv)
{
    RecordRequest request;
    request.since = options.since;
    request.until = options.until;
    request.journals = {{CalibrationJournal::defaultPath(), false}};
    if (options.simulated)
        request.journals.append({CalibrationJournal::simulatedPath(), true});
    if (options.portGiven)
        request.port = PortMap::portName(options.portIndex);
    request.settingsFile = PortSettings::defaultFilePath();
    request.instrument = options.instrument;
    request.technician = options.technician;
    // The record never takes a journal's place.
    const QString output = QFileInfo(options.output).canonicalFilePath();
    // Canonical paths resolve links and relative parts, so another spelling of the journal's path
    // is caught too. The path is empty for a file that does not exist, hence the isEmpty test: a
    // new output file and a missing journal would otherwise compare equal. Both journals are
    // checked, even when the simulated one is not being read.
    for (const QString &journal : {CalibrationJournal::defaultPath(), CalibrationJournal::simulatedPath()}) {
        if (!output.isEmpty() && output == QFileInfo(journal).canonicalFilePath())
            return fail(QStringLiteral("--output %1 is the calibration journal; nothing is written").arg(options.output),
                        ExitStatus::Usage);
    }
    QString error;
    // Before a year of journal is read: without the module there is no PDF,
    // and text and HTML need none.
    ReportPlugin *plugin = nullptr;
    // The module is looked up for PDF alone, so from here on a non-null plugin means PDF.
    if (options.reportFormat == ReportFormat::Pdf && !(plugin = ReportModule::plugin(error)))
        return fail(QStringLiteral("cannot make a PDF: %1; --format html and text need no module").arg(error),
                    ExitStatus::NoPdfModule);
    CalibrationRecord record;
    if (!request.make(record, error))
        return fail(error, ExitStatus::FileUnusable);

    if (plugin) {
        // Qt allows one application object at a time, so this one goes before the plugin is handed
        // argc and argv. The record has already been made by then.
        app.reset();
        if (!plugin->writePdf(argc, argv, record, options.output, error))
            return fail(error, ExitStatus::FileUnusable);
        return ExitStatus::Success;
    }

    const bool html = options.reportFormat == ReportFormat::Html;
    if (options.output.isEmpty()) {
        QFile out;
        // Unbuffered turns off QFile's buffer, but stdout's own remains. The flush at the end
        // therefore decides the exit status, even when the report function returned true.
        if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(QStringLiteral("cannot write to standard output"), ExitStatus::OutputFailed);
        const bool written = html ? HtmlReport(record, out) : TextReport(record, out);
        if (!written)
            return StandardOutput::failureStatus(errno);
        return StandardOutput::flush();
    }
    // A file is replaced whole or not at all.
    QSaveFile file(options.output);
    // The order matters: commit is reached only if opening and writing succeeded. Without it
    // QSaveFile discards its temporary file and an existing report stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !(html ? HtmlReport(record, file) : TextReport(record, file))
        || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(options.output, file.errorString()),
                    ExitStatus::FileUnusable);
    return ExitStatus::Success;
}
