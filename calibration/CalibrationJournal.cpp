// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration/CalibrationJournal.h"

#include "device/Frames.h"
#include "monitor/CsvFile.h"
#include "monitor/StatusDecoding.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Writes up to two journal rows for a calibration point: one when its frame goes out, one when a
// status reply shows how it ended. frameSent() keeps the frame as pending for its channel, with
// the code last seen there, and statusDecoded() measures later replies against that. Replies must
// therefore be passed in even while nothing is pending, or the remembered code goes stale. A
// failed write is reported through m_failure and does not stop the calibration.
constexpr int UNSEEN = -1;

QString pointName(CalibrationPoint point)
{
    switch (point) {
    case CalibrationPoint::High:
        return QStringLiteral("high");
    case CalibrationPoint::Low:
        return QStringLiteral("low");
    case CalibrationPoint::Zeroing:
        return QStringLiteral("zeroing");
    }
    return {};
}

QString valuesText(const QList<EnteredValue> &values)
{
    QStringList parts;
    for (const EnteredValue &entered : values) {
        // The shortest digits that read back as the same double: 0.1 is written as 0.1, without a
        // tail of rounding digits.
        QString part = QString::number(entered.value, 'g', QLocale::FloatingPointShortest);
        if (!entered.unit.isEmpty())
            part += QLatin1Char(' ') + entered.unit;
        // A label "P", value 101.3 and unit "KPa" give "P 101.3 KPa".
        if (!entered.label.isEmpty())
            part = entered.label + QLatin1Char(' ') + part;
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

// The channel's code and the text the window shows for it.
std::pair<int, QString> channelState(const StatusResult &status, int channel)
{
    switch (channel) {
    case CH_FLOW:
        return {status.codes.flow, status.flow.text};
    case CH_OXYGEN:
        return {status.codes.oxygen, status.oxygen.text};
    case CH_TEMPERATURE:
        return {status.codes.temperature, status.temperature.text};
    case CH_PRESSURE:
        return {status.codes.pressure, status.pressure.text};
    case CH_O2ZERO:
        return {status.codes.zeroing, status.zeroing.text};
    default:
        return {UNSEEN, QString()};
    }
}

// The codes that end a point: the first point of a pair ends waiting for
// the second (or failed), the second done or failed.
bool endsPoint(int channel, CalibrationPoint point, int code)
{
    if (channel == CH_O2ZERO)
        return code == ZERO_SUCCESS || code == ZERO_FAILURE;
    // The order of the pair decides which code counts. For pressure, CAL_WAIT_SECOND ends the high
    // point but not the low one, which needs CAL_DONE; for temperature it is the other way round.
    const CalibrationPoint first = channel == CH_TEMPERATURE ? CalibrationPoint::Low : CalibrationPoint::High;
    if (code == CAL_FAILED)
        return true;
    return point == first ? code == CAL_WAIT_SECOND : code == CAL_DONE;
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
    // A channel outside the table still gets its row below, but no outcome is awaited. A second
    // frame on a channel replaces the pending one, which then gets no outcome row.
    if (sent.channel > 0 && sent.channel < CHANNEL_COUNT)
        m_pending[sent.channel] = Pending{sent, m_lastCode[sent.channel]};
    // The cells follow the order of header(); the outcome stays empty because it is not known yet.
    write({CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
           pointName(sent.point), valuesText(sent.values), sent.v ? QString::number(*sent.v) : QString(),
           QString::fromLatin1(sent.frame.toHex(' ').toUpper()), QString()});
}

void CalibrationJournal::statusDecoded(const StatusResult &status)
{
    for (int channel = 1; channel < CHANNEL_COUNT; ++channel) {
        const auto [code, text] = channelState(status, channel);
        // Updating this does not disturb a pending point, which took its own copy in codeBefore.
        m_lastCode[channel] = code;
        std::optional<Pending> &pending = m_pending[channel];
        if (!pending)
            continue;
        // A code left over from before the frame went out is not its
        // outcome, until the channel has shown something else.
        if (code != pending->codeBefore)
            pending->moved = true;
        // If a channel showed CAL_FAILED before a retry, replies that still say so are passed
        // over. Once another code has appeared, `moved` stays set and a new CAL_FAILED ends the
        // point.
        if (!pending->moved || !endsPoint(channel, pending->sent.point, code))
            continue;
        const SentCalibration &sent = pending->sent;
        // Values, v and frame stay empty here, as the row written at sending holds them.
        write({CsvFile::timestamp(QDateTime::currentDateTime()), sent.portName, sent.devicePath, sent.procedure,
               pointName(sent.point), QString(), QString(), QString(), text});
        // Must come after the write, because `sent` refers into the pending entry.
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
    // Without the folder the append is not tried, so the folder's own error is the one reported.
    const bool written = folder && file.append(row, true, error);
    // Called after a success too, so m_failure hears of both results.
    m_failure.report(written, QStringLiteral("cannot write the calibration journal: %1").arg(error));
}
