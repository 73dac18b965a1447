// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/ReportTexts.h"

#include "protocol/CalibrationPlan.h"

#include <QDate>

// Turns the fields of a calibration record into the strings that its written forms show. Nothing
// here keeps state, so the functions can be called in any order. cells() and failedLine() take the
// raw texts of a RecordPoint and pass them through pointText() and timeText(), which return
// unknown names and short texts unchanged. A missing outcome or instrument number is replaced by a
// Bilingual phrase.
QString Bilingual::both() const
{
    return QString::fromUtf8(chinese) + QLatin1Char(' ') + QLatin1String(english);
}

QList<ReportTexts::HeadField> ReportTexts::headFields(const CalibrationRecord &record)
{
    return {
        {NUMBER, record.number},
        {STATION, record.station},
        {VERSION, record.version},
        {PERIOD, periodText(record.since, record.until)},
        {GENERATED, record.generated.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {INSTRUMENT, record.instrument.isEmpty() ? NOT_GIVEN.both() : record.instrument},
    };
}

QString ReportTexts::pointText(const QString &point)
{
    // The journal names its points as the plan does.
    if (point == PointName(CalibrationPoint::High))
        return QStringLiteral("高点 high");
    if (point == PointName(CalibrationPoint::Low))
        return QStringLiteral("低点 low");
    if (point == PointName(CalibrationPoint::Zeroing))
        return QStringLiteral("调零 zeroing");
    return point;
}

QString ReportTexts::timeText(const QString &journalTime)
{
    // Nineteen characters reach to the seconds; a shorter text, such as the dash that cells() puts
    // in for a missing time, is passed on whole.
    if (journalTime.size() < 19)
        return journalTime;
    // 2027-01-05T10:15:30.250 becomes 2027-01-05 10:15:30: the character at index 10 gives way to
    // a space and everything from index 19 on is dropped.
    return journalTime.left(10) + QLatin1Char(' ') + journalTime.mid(11, 8);
}

QString ReportTexts::pageText(int page, int pages)
{
    return QStringLiteral("第 %1 页，共 %2 页 · page %1 of %2").arg(page).arg(pages);
}

QString ReportTexts::periodText(QDate since, QDate until)
{
    const QString first = since.toString(Qt::ISODate);
    return since == until ? first : first + QStringLiteral(" – ") + until.toString(Qt::ISODate);
}

QString ReportTexts::emptyText()
{
    return QStringLiteral("—");
}

QStringList ReportTexts::cells(const RecordPoint &point)
{
    const auto orEmpty = [&point](RecordPoint::Field field) {
        const QString text = point.text(field);
        return text.isEmpty() ? emptyText() : text;
    };
    const QString outcome = point.text(RecordPoint::Outcome);
    // TextReport pairs these by index with COLUMNS, so a cell added or moved here must be added or
    // moved there too.
    return {point.text(RecordPoint::Procedure),
            pointText(point.text(RecordPoint::Point)),
            orEmpty(RecordPoint::Values),
            orEmpty(RecordPoint::ReadingBefore),
            timeText(orEmpty(RecordPoint::Sent)),
            outcome.isEmpty() ? NO_OUTCOME.both() : outcome,
            timeText(orEmpty(RecordPoint::OutcomeTime)),
            orEmpty(RecordPoint::ReadingAfter)};
}

QString ReportTexts::failedLine(const RecordPoint &point)
{
    const QString sent = point.text(RecordPoint::Sent);
    const QString when = timeText(sent.isEmpty() ? point.text(RecordPoint::OutcomeTime) : sent);
    const QString outcome = point.text(RecordPoint::Outcome);
    // One arg() call fills all five places in a single pass, so a percent sign in a journal text
    // is not taken for a marker.
    return QStringLiteral("%1: %2 %3, %4: %5")
        .arg(NOT_SUCCEEDED.both(), point.text(RecordPoint::Procedure), pointText(point.text(RecordPoint::Point)), when,
             outcome.isEmpty() ? NO_OUTCOME.both() : outcome);
}

QString ReportTexts::portText(const RecordSection &section)
{
    // A device opened by its path is named by it.
    if (section.device.isEmpty() || section.device == section.port)
        return section.port;
    return QStringLiteral("%1 (%2)").arg(section.port, section.device);
}
