// SPDX-License-Identifier: GPL-3.0-or-later

// The entry points of the qelvo-report module, which ReportModule resolves.
#include "report/CalibrationRecord.h"
#include "report/PdfReport.h"
#include "report/ReportTexts.h"
#include "ui/FontSubstitutes.h"

#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

extern "C" Q_DECL_EXPORT const char *qelvo_report_version()
{
    return QELVO_VERSION;
}

// Writes the record's PDF to path. Fonts need a QGuiApplication: one is made
// on the offscreen platform, so that no display is needed, unless the
// program has one already.
extern "C" Q_DECL_EXPORT bool qelvo_report_write_pdf(int &argc, char **argv, const CalibrationRecord &record,
                                                     const QString &path, QString &error)
{
    std::unique_ptr<QGuiApplication> app;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    InstallFontSubstitutes();
    QPdfWriter writer(path);
    writer.setTitle(ReportTexts::TITLE.both() + QLatin1Char(' ') + record.number);
    writer.setCreator(QStringLiteral("qelvo-cli %1").arg(QStringLiteral(QELVO_VERSION)));
    writer.setResolution(600);
    PdfReport::prepare(writer);
    if (!PdfReport(record).paint(writer)) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// The print preview of the record, modal over parent; from it the
// technician prints through Qt's print dialog, to a printer or a PDF file.
extern "C" Q_DECL_EXPORT void qelvo_report_preview(QWidget *parent, const CalibrationRecord &record)
{
    QPrinter printer(QPrinter::HighResolution);
    PdfReport::prepare(printer);
    printer.setDocName(ReportTexts::TITLE.both() + QLatin1Char(' ') + record.number);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("%1 – %2").arg(ReportTexts::TITLE.both(), record.number));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&record](QPrinter *target) {
        PdfReport(record).paint(*target);
    });
    dialog.exec();
}
