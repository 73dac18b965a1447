// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/RecordPreview.h"

#include "report/ReportModule.h"
#include "report/ReportPlugin.h"
#include "session/CalibrationJournal.h"
#include "session/Logging.h"
#include "session/PortSettings.h"

RecordRequest RecordPreview::requestFor(const CalibrationJournal &journal, const QString &port)
{
    RecordRequest request;
    request.since = request.until = QDate::currentDate();
    request.journals = {{journal.path(), journal.path() == CalibrationJournal::simulatedPath()}};
    request.port = port;
    request.settingsFile = PortSettings::defaultFilePath();
    return request;
}

void RecordPreview::show(QWidget &window, CalibrationJournal &journal, const QString &port)
{
    // The rows of the last moments belong in it too.
    journal.flushBeforeFrame();
    QString error;
    CalibrationRecord record;
    if (!requestFor(journal, port).make(record, error)) {
        qCWarning(lcRecords).noquote() << QStringLiteral("no calibration record: %1").arg(error);
        return;
    }
    ReportPlugin *plugin = ReportModule::plugin(error);
    if (!plugin) {
        qCWarning(lcRecords).noquote() << QStringLiteral("no print preview: %1").arg(error);
        return;
    }
    plugin->preview(&window, record);
}
