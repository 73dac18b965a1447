// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/CalibrationJournal.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"
#include "protocol/StateKeys.h"
#include "protocol/StatusDecoding.h"
#include "session/AppendFile.h"
#include "session/CsvFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {
constexpr int UNSEEN = -1;

QString valuesText(const QList<EnteredValue> &values)
{
    QStringList parts;
    for (const EnteredValue &entered : values) {
        QString part = QString::number(entered.value, 'g', QLocale::FloatingPointShortest);
        if (!entered.unit.isEmpty())
            part += QLatin1Char(' ') + entered.unit;
        if (!entered.label.isEmpty())
            part = entered.label + QLatin1Char(' ') + part;
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

constexpr int LATE_FLUSH_MS = 1000;

bool isRunning(int channel, int code)
{
    const CalibrationProcedure *procedure = ProcedureOf(channel);
    if (procedure && procedure->isZeroing())
        return code == ZERO_RUNNING;
    return code == CAL_FIRST_RUNNING || code == CAL_SECOND_RUNNING;
}

// A settled state ends a point: its own text and key. A code that names
// no outcome is none.
bool isOutcome(int channel, int code)
{
    const CalibrationProcedure *procedure = ProcedureOf(channel);
    if (procedure && procedure->isZeroing())
        return code == ZERO_SUCCESS || code == ZERO_FAILURE;
    return code == CAL_WAIT_SECOND || code == CAL_DONE || code == CAL_FAILED;
}

QStringList endRow(const SentCalibration &sent, const QString &text)
{
    return {CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
            PointName(sent.point), QString(), QString(), QString(), text, StateKey(text), QString()};
}

// The headers of the journal before it had its last columns: the
// readings, and before them the outcome key.
const QList<QStringList> &earlierHeaders()
{
    static const QList<QStringList> headers{CalibrationJournal::header().mid(0, CalibrationJournal::header().size() - 1),
                                            CalibrationJournal::header().mid(0, CalibrationJournal::header().size() - 2)};
    return headers;
}

// The readings of each channel's calibration: the flow has two.
QList<const ReadingInfo *> readingsOf(int channel)
{
    const auto info = [](Reading Measurement::*reading) {
        for (const ReadingInfo &entry : READING_TABLE) {
            if (entry.reading == reading)
                return &entry;
        }
        return static_cast<const ReadingInfo *>(nullptr);
    };
    switch (channel) {
    case CH_FLOW:
        return {info(&Measurement::flowActual), info(&Measurement::flowStd)};
    case CH_OXYGEN:
    case CH_O2ZERO:
        return {info(&Measurement::oxygen)};
    case CH_TEMPERATURE:
        return {info(&Measurement::temperature)};
    case CH_PRESSURE:
        return {info(&Measurement::pressure)};
    default:
        return {};
    }
}
} // namespace

CalibrationJournal::CalibrationJournal(const QString &path) : m_path(path)
{
    m_lastCode.fill(UNSEEN);
    m_late.setSingleShot(true);
    m_late.setInterval(LATE_FLUSH_MS);
    m_late.callOnTimeout([this] { write(true); }); // no step came to do it
    m_readingWait.setSingleShot(true);
    m_readingWait.setInterval(READING_WAIT_MS);
    m_readingWait.callOnTimeout([this] { releaseAwaiting(); });
}

CalibrationJournal::~CalibrationJournal()
{
    releaseAwaiting();
    write(true);
}

QString CalibrationJournal::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/qelvo/calibrations.csv");
}

QString CalibrationJournal::simulatedPath()
{
    return simulatedPath(defaultPath());
}

QString CalibrationJournal::simulatedPath(const QString &journal)
{
    const QFileInfo info(journal);
    return info.path() + QStringLiteral("/simulated/") + info.fileName();
}

const QStringList &CalibrationJournal::header()
{
    static const QStringList columns{
        QStringLiteral("time"),      QStringLiteral("port"),  QStringLiteral("device"),
        QStringLiteral("procedure"), QStringLiteral("point"), QStringLiteral("values"),
        QStringLiteral("v"),         QStringLiteral("frame"), QStringLiteral("outcome"),
        QStringLiteral("outcome key"), QStringLiteral("reading"),
    };
    return columns;
}

void CalibrationJournal::frameSent(const SentCalibration &sent)
{
    if (sent.channel > 0 && sent.channel < CHANNEL_COUNT)
        m_pending[sent.channel] = Pending{sent, m_lastCode[sent.channel]};
    queue({CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
           PointName(sent.point), valuesText(sent.values), sent.v ? QString::number(*sent.v) : QString(),
           QString::fromLatin1(sent.frame.toHex(' ').toUpper()), QString(), QString(),
           m_lastMeasurement ? readingText(sent.channel, *m_lastMeasurement) : QString()});
}

void CalibrationJournal::frameNotSent(const SentCalibration &point)
{
    queue({CsvFile::timestamp(QDateTime::currentDateTime()), point.portName, point.devicePath, point.procedure,
           PointName(point.point), valuesText(point.values), point.v ? QString::number(*point.v) : QString(),
           QString(), StateText(State::NotSent), StateKey(State::NotSent), QString()});
}

QString CalibrationJournal::readingText(int channel, const Measurement &measurement)
{
    const QList<const ReadingInfo *> readings = readingsOf(channel);
    QStringList parts;
    for (const ReadingInfo *info : readings) {
        QString part = (measurement.*(info->reading)).number() + QLatin1Char(' ') + QString::fromUtf8(info->unit);
        if (readings.size() > 1)
            part = QLatin1String(info->name) + QLatin1Char(' ') + part;
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

void CalibrationJournal::measurementDecoded(const Measurement &measurement)
{
    m_lastMeasurement = measurement;
    if (m_awaiting.isEmpty())
        return;
    for (Awaiting &awaiting : m_awaiting)
        awaiting.row.last() = readingText(awaiting.channel, measurement);
    releaseAwaiting();
}

void CalibrationJournal::releaseAwaiting()
{
    m_readingWait.stop();
    const QList<Awaiting> awaiting = std::exchange(m_awaiting, {});
    for (const Awaiting &outcome : awaiting)
        queue(outcome.row);
    for (const QStringList &row : std::exchange(m_behind, {}))
        queue(row);
}

void CalibrationJournal::statusDecoded(const StatusResult &status)
{
    for (int channel = 1; channel < CHANNEL_COUNT; ++channel) {
        const int code = status.codes[channel];
        m_lastCode[channel] = code;
        std::optional<Pending> &pending = m_pending[channel];
        if (!pending)
            continue;
        const int reply = pending->replies++;
        if (isRunning(channel, code)) {
            pending->seenRunning = true;
            continue;
        }
        // Without a reply before the frame, the first one tells what was
        // left over from before it.
        if (pending->codeBefore == UNSEEN && reply == 0) {
            pending->codeBefore = code;
            continue;
        }
        // Before the point has been seen running, a state left over from
        // before the frame is not its outcome, but a change to another is;
        // no calibration at all ends it from the second reply on (the
        // first may answer a request that went out before the frame).
        const bool none = !isOutcome(channel, code);
        if (!pending->seenRunning && (none ? reply == 0 : code == pending->codeBefore))
            continue;
        if (none) {
            queue(endRow(pending->sent, StateText(State::NoCalibration)));
        } else {
            // Its row waits for the reading afterwards, which comes in the
            // measurement reply after this one.
            m_awaiting.append({endRow(pending->sent, status.channels[channel].text), channel});
            if (!m_readingWait.isActive())
                m_readingWait.start();
        }
        pending.reset();
    }
}

void CalibrationJournal::portChanged()
{
    endAllPending(State::PortChanged);
}

void CalibrationJournal::portLost()
{
    endAllPending(State::PortLost);
}

void CalibrationJournal::stopped()
{
    endAllPending(State::Stopped);
    write(true);
}

void CalibrationJournal::flushBeforeFrame()
{
    write(true);
}

void CalibrationJournal::endAllPending(State why)
{
    releaseAwaiting();
    for (std::optional<Pending> &pending : m_pending) {
        if (pending)
            queue(endRow(pending->sent, StateText(why)));
        pending.reset();
    }
    // What the channels showed was another instrument's, or may be.
    m_lastCode.fill(UNSEEN);
    m_lastMeasurement.reset();
}

void CalibrationJournal::queue(const QStringList &row)
{
    // Behind an outcome that waits for its reading, so that the rows stay
    // in the order of what happened.
    if (!m_awaiting.isEmpty()) {
        m_behind << row;
        return;
    }
    m_waiting << row;
    if (!m_late.isActive())
        m_late.start();
}

void CalibrationJournal::flush()
{
    write(false);
}

void CalibrationJournal::write(bool complete)
{
    m_late.stop();
    QString error;
    bool written = true;
    // The folder entry of a journal made at the last flush: one fsync at a
    // time, so that a slow disk costs a step at most one.
    if (m_folderOwed && m_waiting.isEmpty()) {
        written = AppendFile::syncFolderOf(m_path, error);
        m_folderOwed = false;
        m_failure.report(written, QStringLiteral("cannot write the calibration journal: %1").arg(error));
        return;
    }
    if (m_waiting.isEmpty())
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    written = QDir().mkpath(folder);
    if (!written)
        error = QStringLiteral("cannot make the folder %1").arg(folder);
    CsvFile file(m_path, header());
    file.checkHeader(earlierHeaders());
    // The rows go in order and on disk together; after one fails the rest
    // are not tried, and each row is tried only once.
    for (const QStringList &row : std::as_const(m_waiting))
        written = written && file.append(row, false, error);
    m_waiting.clear();
    const bool owed = m_folderOwed || file.created();
    written = written && file.sync(error, complete);
    if (written && owed && complete)
        written = AppendFile::syncFolderOf(m_path, error);
    m_folderOwed = written && owed && !complete;
    m_failure.report(written, QStringLiteral("cannot write the calibration journal: %1").arg(error));
}
