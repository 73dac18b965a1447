// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ReadingsRecord.h"

#include <QDateTime>

namespace {
// The calibration state columns, in the order of the window's buttons.
constexpr int CALIBRATION_COLUMNS[] = {CH_FLOW, CH_OXYGEN, CH_O2ZERO, CH_TEMPERATURE, CH_PRESSURE};

// The record's column of the zeroing says what it zeroes.
QString channelName(int channel)
{
    return channel == CH_O2ZERO ? QStringLiteral("oxygen zeroing") : QString::fromLatin1(ChannelKey(channel));
}

QString lamp(std::int32_t state)
{
    // Any state other than LAMP_GREEN is recorded as blinking.
    return state == LAMP_GREEN ? QStringLiteral("green") : QStringLiteral("blinking");
}
} // namespace

// header() is static, so it can be called here while the object is still being built.
ReadingsRecord::ReadingsRecord(const QString &path) : m_file(path, header())
{
}

const QStringList &ReadingsRecord::header()
{
    // Built once, on the first call. The order must match the one in write(), which fills cells by
    // position: time, reply, readings, four sensor states, five calibration texts, then the lamps.
    static const QStringList columns = [] {
        QStringList names{QStringLiteral("time"), QStringLiteral("reply")};
        for (const ReadingInfo &info : READING_TABLE)
            names << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(info.name), QString::fromUtf8(info.unit));
        names << QStringLiteral("flow sensor") << QStringLiteral("oxygen sensor") << QStringLiteral("pressure sensor")
              << QStringLiteral("temperature sensor");
        for (int channel : CALIBRATION_COLUMNS)
            names << channelName(channel) + (channel == CH_O2ZERO ? QString() : QStringLiteral(" calibration"));
        // Lamps follow the channel index, unlike the calibration columns, which follow
        // CALIBRATION_COLUMNS.
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
            names << QString::fromLatin1(ChannelKey(channel)) + QStringLiteral(" lamp");
        return names;
    }();
    return columns;
}

bool ReadingsRecord::open(QString &error)
{
    return m_file.open(error);
}

void ReadingsRecord::measurementDecoded(const Measurement &measurement)
{
    // Stored before the row is written, so the row has the new readings beside the last known
    // status.
    m_measurement = measurement;
    write(QStringLiteral("measurement"));
}

void ReadingsRecord::statusDecoded(const StatusResult &status)
{
    m_status = status;
    write(QStringLiteral("status"));
}

void ReadingsRecord::write(const QString &reply)
{
    QStringList row{CsvFile::timestamp(QDateTime::currentDateTime()), reply};
    if (m_measurement) {
        const Measurement &m = *m_measurement;
        // The table's member pointer picks the reading, so header and row follow the same table
        // and cannot drift apart.
        for (const ReadingInfo &info : READING_TABLE)
            row << (m.*info.reading).number();
    } else {
        // Empty cells hold the places until a first measurement comes, or the status cells would
        // slide to the left.
        row << QStringList(READING_COUNT, QString());
    }
    if (m_status) {
        const StatusResult &s = *m_status;
        row << s.flowState << s.oxygenState << s.pressureState << s.temperatureState;
        for (int channel : CALIBRATION_COLUMNS)
            row << s.channels[channel].text;
        for (const CalibrationRow &channel : s.channels)
            row << lamp(channel.lamp);
    } else {
        // 15 is four sensor states, five calibration texts and six lamps; it must change with
        // those columns.
        row << QStringList(15, QString());
    }
    QString error;
    const bool written = m_file.append(row, false, error);
    // Successes are reported as well as failures. No copy of a failed row is kept here for another
    // try.
    m_failure.report(written, QStringLiteral("cannot write the record: %1").arg(error));
}
