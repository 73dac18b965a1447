// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/RecordPreview.h"

#include "report/ReportModule.h"
#include "report/ReportPlugin.h"
#include "session/CalibrationJournals.h"
#include "session/Logging.h"
#include "session/PortSettings.h"

// Builds a request for one day, one journal and one port, makes the calibration record from it and
// hands that to the report plugin's preview. Each step that fails logs its reason and returns, so
// the preview opens only with a record that was made.
RecordRequest RecordPreview::requestFor(const CalibrationJournals &journals, const QString &port, bool simulated)
{
    RecordRequest request;
    // A single reading of the clock sets both ends, so the range stays one day even when midnight
    // passes here.
    request.since = request.until = QDate::currentDate();
    request.journals = {{simulated ? journals.simulatedPath() : journals.path(), simulated}};
    request.port = port;
    request.settingsFile = PortSettings::defaultFilePath();
    return request;
}

void RecordPreview::show(QWidget &window, CalibrationJournals &journals, const QString &port, bool simulated)
{
    // The module first: without it no journal needs reading.
    QString error;
    ReportPlugin *plugin = ReportModule::plugin(error);
    if (!plugin) {
        qCWarning(lcRecords).noquote() << QStringLiteral("no print preview: %1").arg(error);
        return;
    }
    // The rows of the last moments belong in it too.
    journals.flushBeforeFrame();
    CalibrationRecord record;
    if (!requestFor(journals, port, simulated).make(record, error)) {
        qCWarning(lcRecords).noquote() << QStringLiteral("no calibration record: %1").arg(error);
        return;
    }
    plugin->preview(&window, record);
}
