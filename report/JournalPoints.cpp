// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/JournalPoints.h"

#include "broker/JournalRows.h"
#include "protocol/StateKeys.h"
#include "session/CalibrationJournal.h"
#include "session/RegularFile.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

#include <unistd.h>

namespace {
constexpr qint64 PIECE = 1 << 20;

enum Column { TIME, PORT, DEVICE, PROCEDURE, POINT, VALUES, V, FRAME, OUTCOME, KEY, READING, COLUMNS };

// A point succeeded when its channel then waits for the second point or
// reports success.
bool succeeded(const QString &key)
{
    static const QSet<QString> keys{StateKey(State::Succeeded), StateKey(State::WaitingLow),
                                    StateKey(State::WaitingHigh)};
    return keys.contains(key);
}

bool isHeader(const QStringList &fields)
{
    const QStringList &header = CalibrationJournal::header();
    // Columns are only ever added at the end.
    return fields.size() >= OUTCOME + 1 && fields.size() <= header.size() && header.mid(0, fields.size()) == fields;
}

class Collector
{
public:
    Collector(QDate since, QDate until, bool simulated, QList<RecordSection> &sections)
        : m_since(since.toString(Qt::ISODate)), m_until(until.toString(Qt::ISODate)), m_simulated(simulated),
          m_sections(sections)
    {
    }

    void row(QStringList fields)
    {
        if (fields.size() < OUTCOME + 1)
            return; // a piece of a row
        fields.resize(COLUMNS);
        const QString day = fields[TIME].left(10);
        const bool inPeriod = day >= m_since && day <= m_until;
        const QString pointKey = fields[PORT] + QLatin1Char('\n') + fields[DEVICE] + QLatin1Char('\n')
            + fields[PROCEDURE] + QLatin1Char('\n') + fields[POINT];
        if (!fields[FRAME].isEmpty() && fields[OUTCOME].isEmpty()) {
            // A frame went out: a point opens, and one of the same kind
            // still open is left without an outcome.
            m_open.remove(pointKey);
            if (!inPeriod)
                return;
            RecordPoint point = pointOf(fields);
            point.setText(RecordPoint::Sent, fields[TIME]);
            point.setText(RecordPoint::ReadingBefore, fields[READING]);
            const qsizetype index = sectionIndex(fields);
            m_sections[index].points.append(point);
            m_open.insert(pointKey, {index, m_sections[index].points.size() - 1});
        } else if (JournalOutcomeKey(fields[KEY], fields[OUTCOME]) == StateKey(State::NotSent)) {
            // Confirmed while no port was open: nothing went out.
            if (!inPeriod)
                return;
            RecordPoint point = pointOf(fields);
            ended(point, fields);
            m_sections[sectionIndex(fields)].points.append(point);
        } else if (!fields[OUTCOME].isEmpty()) {
            const auto open = m_open.constFind(pointKey);
            if (open == m_open.cend())
                return; // its frame went out before the period
            ended(m_sections[open->section].points[open->index], fields);
            m_open.erase(open);
        }
    }

private:
    struct Open
    {
        qsizetype section;
        qsizetype index;
    };

    // The port and device repeat on every row: kept once.
    QString shared(const QString &text) { return *m_texts.insert(text); }

    static RecordPoint pointOf(const QStringList &fields)
    {
        RecordPoint point;
        point.setText(RecordPoint::Procedure, fields[PROCEDURE]);
        point.setText(RecordPoint::Point, fields[POINT]);
        point.setText(RecordPoint::Values, fields[VALUES]);
        return point;
    }

    static void ended(RecordPoint &point, const QStringList &fields)
    {
        // Earlier journals wrote other names, or none.
        const QString key = JournalOutcomeKey(fields[KEY], fields[OUTCOME]);
        point.setText(RecordPoint::Outcome, fields[OUTCOME]);
        point.setText(RecordPoint::OutcomeKey, key);
        point.setText(RecordPoint::OutcomeTime, fields[TIME]);
        point.setText(RecordPoint::ReadingAfter, fields[READING]);
        point.succeeded = succeeded(key);
    }

    qsizetype sectionIndex(const QStringList &fields)
    {
        const QString key = fields[PORT] + QLatin1Char('\n') + fields[DEVICE];
        auto found = m_sectionIndex.constFind(key);
        if (found == m_sectionIndex.cend()) {
            m_sections.append({shared(fields[PORT]), shared(fields[DEVICE]), m_simulated, {}});
            found = m_sectionIndex.insert(key, m_sections.size() - 1);
        }
        return *found;
    }

    const QString m_since;
    const QString m_until;
    const bool m_simulated;
    QList<RecordSection> &m_sections;
    QHash<QString, qsizetype> m_sectionIndex;
    QHash<QString, Open> m_open;
    QSet<QString> m_texts;
};
} // namespace

bool ReadJournalPoints(const QString &path, QDate since, QDate until, bool simulated, QList<RecordSection> &sections,
                       QString &error)
{
    // Opened as every file a user can point elsewhere: a FIFO or a device
    // put there is refused, not waited on.
    const RegularFile::Opened opened = RegularFile::open(path);
    if (opened.fd < 0) {
        if (opened.missing)
            return true;
        error = QStringLiteral("cannot read %1").arg(opened.error);
        return false;
    }
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // The header first: it says which widths of row the file may hold.
    const QByteArray first = file.readLine(64 * 1024);
    if (first.isEmpty() && file.atEnd())
        return true; // an empty journal
    const QList<JournalRow> head = JournalRows::parse(first, 0);
    if (head.size() != 1 || !isHeader(head.first().fields)) {
        error = QStringLiteral("%1 is not a calibration journal: its first line is not the journal's header").arg(path);
        return false;
    }
    const QList<qsizetype> widths = JournalRows::widthsFrom(head.first().fields.size(), CalibrationJournal::header().size());

    // The sections of this journal go after those already there.
    QList<RecordSection> found;
    Collector collector(since, until, simulated, found);
    QByteArray pending;
    qint64 offset = first.size();
    while (true) {
        const QByteArray piece = file.read(PIECE);
        if (piece.isEmpty())
            break;
        pending += piece;
        // A torn row is passed over: reading goes on at the next whole one.
        const JournalPiece body = JournalRows::body(pending, offset, widths);
        qint64 end = offset;
        for (const JournalRow &row : body.rows) {
            collector.row(row.fields);
            end = std::max(end, row.end);
        }
        for (const auto &[begin, stop] : body.skipped)
            end = std::max(end, stop);
        pending.remove(0, end - offset);
        offset = end;
    }
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    sections += found;
    return true;
}
