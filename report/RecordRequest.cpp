// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/RecordRequest.h"

#include "report/JournalPoints.h"
#include "report/ReportNumber.h"
#include "report/StationSettings.h"

// Fills the record from the settings file, then appends the points of each journal in the order
// given. Values in the request win over the settings, even when empty. The first unreadable
// journal ends the work and leaves the record partly filled. The port filter runs last, over all
// sections.
bool RecordRequest::make(CalibrationRecord &record, QString &error) const
{
    const StationSettings settings = StationSettings::load(settingsFile);
    record.station = settings.station;
    record.instrument = instrument.value_or(settings.instrument);
    record.technician = technician.value_or(settings.technician);
    record.version = QStringLiteral(QELVO_VERSION);
    record.since = since;
    record.until = until;
    record.generated = QDateTime::currentDateTime();
    record.number = ReportNumber(record.station, since, until, record.generated);
    for (const Journal &journal : journals) {
        if (!ReadJournalPoints(journal.path, since, until, journal.simulated, record.sections, error))
            return false;
    }
    if (!port.isEmpty())
        record.sections.removeIf([this](const RecordSection &section) { return section.port != port; });
    return true;
}
