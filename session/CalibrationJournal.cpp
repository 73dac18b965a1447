// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/CalibrationJournal.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"
#include "protocol/StatusDecoding.h"
#include "session/CsvFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

// The codes that end a point: the first point of a pair ends waiting for
// the second (or failed), the second done or failed.
bool endsPoint(int channel, CalibrationPoint point, int code)
{
    const CalibrationProcedure *procedure = ProcedureOf(channel);
    if (!procedure)
        return false;
    if (procedure->isZeroing())
        return code == ZERO_SUCCESS || code == ZERO_FAILURE;
    if (code == CAL_FAILED)
        return true;
    return point == procedure->first ? code == CAL_WAIT_SECOND : code == CAL_DONE;
}
} // namespace

CalibrationJournal::CalibrationJournal(const QString &path) : m_path(path)
{
    m_lastCode.fill(UNSEEN);
}

QString CalibrationJournal::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/qelvo/calibrations.csv");
}

const QStringList &CalibrationJournal::header()
{
    static const QStringList columns{
        QStringLiteral("time"),      QStringLiteral("port"),  QStringLiteral("device"),
        QStringLiteral("procedure"), QStringLiteral("point"), QStringLiteral("values"),
        QStringLiteral("v"),         QStringLiteral("frame"), QStringLiteral("outcome"),
    };
    return columns;
}

void CalibrationJournal::frameSent(const SentCalibration &sent)
{
    if (sent.channel > 0 && sent.channel < CHANNEL_COUNT)
        m_pending[sent.channel] = Pending{sent, m_lastCode[sent.channel]};
    write({CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
           PointName(sent.point), valuesText(sent.values), sent.v ? QString::number(*sent.v) : QString(),
           QString::fromLatin1(sent.frame.toHex(' ').toUpper()), QString()});
}

void CalibrationJournal::statusDecoded(const StatusResult &status)
{
    for (int channel = 1; channel < CHANNEL_COUNT; ++channel) {
        const int code = status.codes[channel];
        m_lastCode[channel] = code;
        std::optional<Pending> &pending = m_pending[channel];
        if (!pending)
            continue;
        // A code left over from before the frame went out is not its
        // outcome, until the channel has shown something else.
        if (code != pending->codeBefore)
            pending->moved = true;
        if (!pending->moved || !endsPoint(channel, pending->sent.point, code))
            continue;
        const SentCalibration &sent = pending->sent;
        write({CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
               PointName(sent.point), QString(), QString(), QString(), status.channels[channel].text});
        pending.reset();
    }
}

// Minimal for now: a row with no outcome for each point still pending.
void CalibrationJournal::portChanged()
{
    stopped();
}

void CalibrationJournal::portLost()
{
    stopped();
}

void CalibrationJournal::stopped()
{
    for (std::optional<Pending> &pending : m_pending) {
        if (!pending)
            continue;
        const SentCalibration &sent = pending->sent;
        write({CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
               PointName(sent.point), QString(), QString(), QString(), QString()});
        pending.reset();
    }
}

void CalibrationJournal::write(const QStringList &row)
{
    QString error;
    const bool folder = QDir().mkpath(QFileInfo(m_path).absolutePath());
    CsvFile file(m_path, header());
    if (!folder)
        error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(m_path).absolutePath());
    const bool written = folder && file.append(row, true, error);
    m_failure.report(written, QStringLiteral("cannot write the calibration journal: %1").arg(error));
}
