// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/TextReport.h"

#include "report/ReportSink.h"
#include "report/ReportTexts.h"

using namespace ReportTexts;

namespace {
QString field(const Bilingual &label, const QString &value)
{
    return QStringLiteral("%1: %2\n").arg(label.both(), value);
}
} // namespace

bool TextReport(const CalibrationRecord &record, QIODevice &device)
{
    // The sink ignores further text after a failed write, so the steps below run on unchecked and
    // the result is asked for once, at the end.
    ReportSink out(device);
    out += TITLE.both() + QLatin1Char('\n');
    for (const HeadField &head : headFields(record))
        out += field(head.label, head.value);
    if (record.sections.isEmpty())
        out += QLatin1Char('\n') + NONE.both() + QStringLiteral(".\n");
    for (const RecordSection &section : record.sections) {
        out += QLatin1Char('\n') + field(PORT, portText(section));
        if (section.simulated)
            out += QStringLiteral("*** %1 ***\n").arg(SIMULATED.both());
        for (qsizetype i = 0; i < section.points.size(); ++i) {
            // The qualified name is needed: the new variable is already in scope in its own
            // initializer and would hide the function.
            const QStringList cells = ReportTexts::cells(section.points[i]);
            out += QStringLiteral("\n%1. %2 %3\n").arg(i + 1).arg(cells[0], cells[1]);
            // Columns 0 and 1, procedure and point, already stand in the numbered line above.
            for (int column = 2; column < COLUMN_COUNT; ++column)
                out += QStringLiteral("   ") + field(COLUMNS[column], cells[column]);
        }
        bool any = false;
        for (const RecordPoint &point : section.points) {
            if (point.succeeded)
                continue;
            // Only the first failed point of a section gets a blank line before it, so the
            // failures stand together as one block below the points.
            out += (any ? QString() : QStringLiteral("\n")) + failedLine(point) + QLatin1Char('\n');
            any = true;
        }
    }
    out += QLatin1Char('\n') + field(TECHNICIAN, record.technician);
    out += field(SIGNATURE, QString()) + field(DATE, QString());
    out += QLatin1Char('\n') + CLOSING.both() + QLatin1Char('\n');
    return out.ok();
}
