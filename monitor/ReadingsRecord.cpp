// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/ReadingsRecord.h"

#include <QDateTime>

namespace {
// Appends one CSV row for each decoded reply, measurement or status, stamped with the current
// time. Each handler stores its reply and then calls write, which joins it with the last reply of
// the other kind, so part of a row can be older than its time; the reply column tells which part
// is new.
QString lamp(std::int32_t state)
{
    return state == LAMP_GREEN ? QStringLiteral("green") : QStringLiteral("blinking");
}
} // namespace

ReadingsRecord::ReadingsRecord(const QString &path) : m_file(path, header())
{
}

// The order here must match the order in which write fills a row: 2 leading columns, 5 readings,
// then 15 status columns, 22 in all.
const QStringList &ReadingsRecord::header()
{
    static const QStringList columns{
        QStringLiteral("time"),
        QStringLiteral("reply"),
        QStringLiteral("oxygen (%)"),
        QStringLiteral("pressure (kPa)"),
        QStringLiteral("temperature (℃)"),
        QStringLiteral("actual flow (m³/min)"),
        QStringLiteral("standard flow (m³/min)"),
        QStringLiteral("flow sensor"),
        QStringLiteral("oxygen sensor"),
        QStringLiteral("pressure sensor"),
        QStringLiteral("temperature sensor"),
        QStringLiteral("flow calibration"),
        QStringLiteral("oxygen calibration"),
        QStringLiteral("oxygen zeroing"),
        QStringLiteral("temperature calibration"),
        QStringLiteral("pressure calibration"),
        QStringLiteral("preheat lamp"),
        QStringLiteral("flow lamp"),
        QStringLiteral("oxygen lamp"),
        QStringLiteral("temperature lamp"),
        QStringLiteral("pressure lamp"),
        QStringLiteral("zeroing lamp"),
    };
    return columns;
}

bool ReadingsRecord::open(QString &error)
{
    return m_file.open(error);
}

void ReadingsRecord::measurementDecoded(const Measurement &measurement)
{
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
        row << m.oxygen.number() << m.pressure.number() << m.temperature.number() << m.flowActual.number()
            << m.flowStd.number();
    } else {
        // Until a first measurement is decoded, five empty cells keep the status columns in place.
        row << QStringList(5, QString());
    }
    if (m_status) {
        const StatusResult &s = *m_status;
        row << s.flowState << s.oxygenState << s.pressureState << s.temperatureState;
        // Calibration texts and lamps follow the header's order, with temperature before pressure,
        // unlike the sensor states above.
        row << s.flow.text << s.oxygen.text << s.zeroing.text << s.temperature.text << s.pressure.text;
        row << lamp(s.preheatLamp) << lamp(s.flow.lamp) << lamp(s.oxygen.lamp) << lamp(s.temperature.lamp)
            << lamp(s.pressure.lamp) << lamp(s.zeroing.lamp);
    } else {
        row << QStringList(15, QString());
    }
    QString error;
    const bool written = m_file.append(row, false, error);
    // Reported after every append, successes included; the error text matters only when written is
    // false.
    m_failure.report(written, QStringLiteral("cannot write the record: %1").arg(error));
}
