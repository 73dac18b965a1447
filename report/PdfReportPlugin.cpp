// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/PdfReportPlugin.h"

#include "report/PdfReport.h"
#include "report/ReportTexts.h"
#include "ui/FontSubstitutes.h"

#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

namespace {
// Serves as the PDF's title and as the name of the print job.
QString documentName(const CalibrationRecord &record)
{
    return ReportTexts::TITLE.both() + QLatin1Char(' ') + record.number;
}
} // namespace

bool PdfReportPlugin::writePdf(int &argc, char **argv, const CalibrationRecord &record, const QString &path,
                               QString &error)
{
    // Declared before the writer, so that an application made here is destroyed after it. An
    // existing QGuiApplication is used as it is.
    std::unique_ptr<QGuiApplication> app;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Qt reads the platform when the application is constructed, so this has to be set before.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    InstallFontSubstitutes();
    QPdfWriter writer(path);
    writer.setTitle(documentName(record));
    writer.setCreator(QStringLiteral("qelvo %1").arg(QStringLiteral(QELVO_VERSION)));
    // As a printer at its high resolution lays it out: the same lines.
    writer.setResolution(1200);
    PdfReport::prepare(writer);
    if (!PdfReport(record).paint(writer)) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

void PdfReportPlugin::preview(QWidget *parent, const CalibrationRecord &record)
{
    QPrinter printer(QPrinter::HighResolution);
    // Done once, before the dialog, and not at each paint, so that a page setup chosen in the
    // preview stays in force.
    PdfReport::prepare(printer);
    printer.setDocName(documentName(record));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("%1 – %2").arg(ReportTexts::TITLE.both(), record.number));
    // Each request lays the record out afresh for the printer's current page. The reference to the
    // record holds because exec returns only when the dialog is closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&record](QPrinter *target) { PdfReport(record).paint(*target); });
    dialog.exec();
}
