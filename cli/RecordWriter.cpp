// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/RecordWriter.h"

#include "protocol/StateKeys.h"
#include "session/CsvFile.h"
#include "session/PortList.h"

#include <QDateTime>

#include <cerrno>

namespace {
// Formats decoded measurements, status results and calibration steps as JSON, CSV or plain text
// and writes them to one stdio stream. The tables below fix the order of sensors, calibrations and
// lamps, and the static builders walk them to make the parts of a record. read, watch and step
// choose the layout by m_format, join those parts and pass the result through line or csvRow to
// put, which does the writing. The object keeps two flags between records: whether the CSV header
// is out, and whether a write has failed, after which nothing more is written.
struct SensorField
{
    const char *name;
    QString StatusResult::*text;
};
constexpr SensorField SENSORS[] = {
    {"flow_state", &StatusResult::flowState},
    {"oxygen_state", &StatusResult::oxygenState},
    {"pressure_state", &StatusResult::pressureState},
    {"temperature_state", &StatusResult::temperatureState},
};
// The calibration states in the order of the window's buttons.
constexpr int CALIBRATION_CHANNELS[] = {CH_FLOW, CH_OXYGEN, CH_O2ZERO, CH_TEMPERATURE, CH_PRESSURE};
// This order differs from the calibrations' order: preheat comes first and CH_O2ZERO last. The
// lamp columns in csvColumns and the lamp cells in csvStatus both come from it, so they move
// together.
constexpr int LAMP_CHANNELS[] = {CH_PREHEAT, CH_FLOW, CH_OXYGEN, CH_TEMPERATURE, CH_PRESSURE, CH_O2ZERO};

// "actual flow" as a key: "actual_flow".
QString readingKey(const ReadingInfo &info)
{
    // The same key serves as JSON member, CSV column and label in watch's text lines, so a changed
    // name in READING_TABLE changes all three.
    return QString::fromLatin1(info.name).replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString preheatKey(const StatusResult &status)
{
    // Taken from the numeric code, not from a channel's text as the other states are. statusJson
    // sets it between quotes without escaping, so a key must hold no quote or backslash.
    return PreheatKey(status.codes[CH_PREHEAT]);
}

QString channelName(int channel)
{
    return QString::fromLatin1(ChannelKey(channel));
}

QString stateJson(const QString &text)
{
    // Both values go into one arg call, which substitutes in a single pass: a state text that
    // itself contains %2 stays as it is. Two chained calls would replace it.
    return QStringLiteral("{\"text\":%1,\"key\":%2}").arg(RecordWriter::jsonString(text),
                                                          RecordWriter::jsonString(StateKey(text)));
}

QString now()
{
    // Read while the record is being formatted, so it is the time of printing, not a time carried
    // by the reply.
    return CsvFile::timestamp(QDateTime::currentDateTime());
}
} // namespace

RecordWriter::RecordWriter(OutputFormat format, std::FILE *out) : m_format(format), m_out(out) {}

QString RecordWriter::jsonString(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            quoted += QStringLiteral("\\n");
        else if (c.unicode() < 0x20)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The numbers keep the window's decimals: 20.90, not 20.9.
QString RecordWriter::readingsJson(const Measurement &measurement)
{
    QStringList parts;
    for (const ReadingInfo &info : READING_TABLE) {
        // The value goes in bare, without quotes, so number() must yield text that is valid as a
        // JSON number. That is also how trailing zeros survive, which a conversion to double would
        // drop.
        parts << QStringLiteral("%1:{\"value\":%2,\"unit\":%3}")
                     .arg(jsonString(readingKey(info)), (measurement.*info.reading).number(),
                          jsonString(QString::fromUtf8(info.unit)));
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The outer braces are left to the caller, so that read can place these members after the readings
// and watch after time and reply, in one flat object.
QString RecordWriter::statusJson(const StatusResult &status)
{
    QStringList sensors;
    for (const SensorField &field : SENSORS)
        sensors << QStringLiteral("\"%1\":%2").arg(QLatin1String(field.name), stateJson(status.*field.text));
    QStringList calibrations;
    for (const int channel : CALIBRATION_CHANNELS)
        calibrations << QStringLiteral("\"%1\":%2").arg(channelName(channel), stateJson(status.channels[channel].text));
    QStringList lamps;
    for (const int channel : LAMP_CHANNELS)
        lamps << QStringLiteral("\"%1\":\"%2\"").arg(channelName(channel), LampKey(status.channels[channel].lamp));
    return QStringLiteral("\"sensors\":{%1},\"calibrations\":{%2},\"preheat\":{\"key\":\"%3\"},\"lamps\":{%4}")
        .arg(sensors.join(QLatin1Char(',')), calibrations.join(QLatin1Char(',')), preheatKey(status),
             lamps.join(QLatin1Char(',')));
}

// The order here is a contract with csvReadings and csvStatus: readings, sensors, calibrations,
// preheat, lamps. Nothing checks it at run time, so a column added here needs its cell at the same
// place there. Each sensor and calibration takes two columns, the key and then the text.
QStringList RecordWriter::csvColumns()
{
    QStringList columns;
    for (const ReadingInfo &info : READING_TABLE)
        columns << readingKey(info);
    for (const SensorField &field : SENSORS)
        columns << QLatin1String(field.name) << QLatin1String(field.name) + QStringLiteral("_text");
    for (const int channel : CALIBRATION_CHANNELS) {
        // The suffix keeps a calibration's column distinct from the sensor state of the same
        // quantity. CH_O2ZERO has no sensor in SENSORS and keeps its plain name.
        const QString name = channel == CH_O2ZERO ? channelName(channel)
                                                  : channelName(channel) + QStringLiteral("_calibration");
        columns << name << name + QStringLiteral("_text");
    }
    columns << QStringLiteral("preheat");
    for (const int channel : LAMP_CHANNELS)
        columns << QStringLiteral("lamp_") + channelName(channel);
    return columns;
}

QStringList RecordWriter::csvReadings(const Measurement &measurement)
{
    QStringList cells;
    for (const ReadingInfo &info : READING_TABLE)
        cells << (measurement.*info.reading).number();
    return cells;
}

// Always gives 25 cells: 8 for the four sensors, 10 for the five calibrations, 1 for preheat and 6
// for the lamps. Key comes before text, as in csvColumns.
QStringList RecordWriter::csvStatus(const StatusResult &status)
{
    QStringList cells;
    for (const SensorField &field : SENSORS)
        cells << StateKey(status.*field.text) << status.*field.text;
    for (const int channel : CALIBRATION_CHANNELS)
        cells << StateKey(status.channels[channel].text) << status.channels[channel].text;
    cells << preheatKey(status);
    for (const int channel : LAMP_CHANNELS)
        cells << LampKey(status.channels[channel].lamp);
    return cells;
}

// Rows for read's table: label, text and the key in parentheses. The preheat row has two cells,
// since it has a key but no text. The lamps are not included; read adds them itself.
QList<QStringList> RecordWriter::textStatus(const StatusResult &status)
{
    QList<QStringList> rows;
    const auto state = [](const QString &label, const QString &text) {
        return QStringList{label, text, QStringLiteral("(%1)").arg(StateKey(text))};
    };
    for (const SensorField &field : SENSORS)
        rows << state(QString::fromLatin1(field.name).replace(QLatin1Char('_'), QLatin1Char(' ')), status.*field.text);
    for (const int channel : CALIBRATION_CHANNELS)
        rows << state(channel == CH_O2ZERO ? channelName(channel)
                                           : channelName(channel) + QStringLiteral(" calibration"),
                      status.channels[channel].text);
    rows << QStringList{QStringLiteral("preheat"), preheatKey(status)};
    return rows;
}

QString RecordWriter::textLamps(const StatusResult &status)
{
    QStringList lamps;
    for (const int channel : LAMP_CHANNELS)
        lamps << QStringLiteral("%1 %2").arg(channelName(channel), LampKey(status.channels[channel].lamp));
    return lamps.join(QStringLiteral(", "));
}

void RecordWriter::line(const QString &text)
{
    // Used for JSON and text. CSV rows go to put directly, which adds no line end, so formatRow
    // has to supply it.
    put(text.toUtf8() + '\n');
}

void RecordWriter::put(const QByteArray &bytes)
{
    if (m_broken)
        return;
    // Cleared so that an errno left by some earlier call is not reported as the cause of this
    // write's failure. If the failing write sets none, EIO is reported, so the callback never
    // receives 0.
    errno = 0;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_out);
    // The count from fwrite is not needed: a short write sets the stream's error flag, which
    // ferror still sees after the flush. Flushing here also brings out an error that buffering
    // would hide until later, such as a full disk.
    if (std::fflush(m_out) == 0 && !std::ferror(m_out))
        return;
    // Set before the callback runs, so a record written from inside it returns at once instead of
    // failing again and calling back recursively.
    m_broken = true;
    if (m_failed)
        m_failed(errno ? errno : EIO);
}

void RecordWriter::csvHeaderOnce(const QStringList &columns)
{
    // The flag belongs to the writer, not to a set of columns. read, watch and step have different
    // headers, so one writer should produce one kind of CSV record; a second kind would land under
    // the first kind's header.
    if (m_header)
        return;
    m_header = true;
    csvRow(columns);
}

void RecordWriter::csvRow(const QStringList &cells)
{
    put(CsvFile::formatRow(cells));
}

void RecordWriter::read(const Measurement &measurement, const StatusResult &status)
{
    switch (m_format) {
    case OutputFormat::Json:
        line(QStringLiteral("{\"readings\":%1,%2}").arg(readingsJson(measurement), statusJson(status)));
        return;
    case OutputFormat::Csv: {
        csvHeaderOnce(csvColumns());
        csvRow(csvReadings(measurement) + csvStatus(status));
        return;
    }
    case OutputFormat::Text:
        break;
    }
    // One table: the readings, then the states, their columns lined up.
    QList<QStringList> rows;
    for (const ReadingInfo &info : READING_TABLE) {
        rows << QStringList{QString::fromLatin1(info.name), (measurement.*info.reading).number(),
                            QString::fromUtf8(info.unit)};
    }
    rows << textStatus(status);
    // The lamps' list, long, in the second column without widening it.
    rows << QStringList{QStringLiteral("lamps"), QString()};
    // The lamps row goes in with an empty second cell, so the long list does not count towards
    // that column's width. One character is then cut from the line's end and the list appended,
    // which depends on how AlignColumns ends a row with an empty last cell.
    QStringList lines = AlignColumns(rows);
    lines.last().chop(1);
    lines.last() += textLamps(status);
    for (const QString &text : lines)
        line(text);
}

void RecordWriter::watch(const Measurement &measurement)
{
    switch (m_format) {
    case OutputFormat::Json:
        line(QStringLiteral("{\"time\":%1,\"reply\":\"measurement\",\"readings\":%2}")
                 .arg(jsonString(now()), readingsJson(measurement)));
        return;
    case OutputFormat::Csv: {
        csvHeaderOnce(QStringList{QStringLiteral("time"), QStringLiteral("reply")} + csvColumns());
        QStringList cells{now(), QStringLiteral("measurement")};
        cells << csvReadings(measurement);
        // Fills the status columns with empty cells so that each row is as wide as the header. The
        // 2 stands for time and reply; with csvStatus's 25 cells, 25 blanks are added.
        while (cells.size() < csvColumns().size() + 2)
            cells << QString();
        csvRow(cells);
        return;
    }
    case OutputFormat::Text:
        break;
    }
    QStringList parts;
    for (const ReadingInfo &info : READING_TABLE)
        parts << QStringLiteral("%1 %2 %3").arg(readingKey(info), (measurement.*info.reading).number(),
                                                QString::fromUtf8(info.unit));
    line(QStringLiteral("%1 measurement %2").arg(now(), parts.join(QStringLiteral(", "))));
}

void RecordWriter::watch(const StatusResult &status)
{
    switch (m_format) {
    case OutputFormat::Json:
        line(QStringLiteral("{\"time\":%1,\"reply\":\"status\",%2}").arg(jsonString(now()), statusJson(status)));
        return;
    case OutputFormat::Csv: {
        csvHeaderOnce(QStringList{QStringLiteral("time"), QStringLiteral("reply")} + csvColumns());
        QStringList cells{now(), QStringLiteral("status")};
        // The blanks stand where a measurement row has its readings, so the states fall under
        // their own columns. This needs READING_COUNT to equal the number of entries in
        // READING_TABLE, which csvColumns walks.
        for (int i = 0; i < READING_COUNT; ++i)
            cells << QString();
        cells << csvStatus(status);
        csvRow(cells);
        return;
    }
    case OutputFormat::Text:
        break;
    }
    QStringList parts;
    // The one-line text form is shorter than read's table: it gives the state keys without their
    // texts, and leaves the lamps out.
    for (const SensorField &field : SENSORS)
        parts << QStringLiteral("%1 %2").arg(QLatin1String(field.name), StateKey(status.*field.text));
    for (const int channel : CALIBRATION_CHANNELS)
        parts << QStringLiteral("%1 %2").arg(channelName(channel), StateKey(status.channels[channel].text));
    parts << QStringLiteral("preheat %1").arg(preheatKey(status));
    line(QStringLiteral("%1 status %2").arg(now(), parts.join(QStringLiteral(", "))));
}

void RecordWriter::step(const CalibrationStep &step)
{
    switch (m_format) {
    case OutputFormat::Json: {
        QString json = QStringLiteral("{\"time\":%1,\"event\":%2,\"procedure\":%3")
                           .arg(jsonString(now()), jsonString(step.event), jsonString(step.procedure));
        // Members that do not apply are left out of the JSON, whereas the CSV row keeps its nine
        // columns and leaves the cell empty. v and status are tested for presence, not value, so a
        // v or status of 0 is still printed.
        if (!step.point.isEmpty())
            json += QStringLiteral(",\"point\":%1").arg(jsonString(step.point));
        if (step.v)
            json += QStringLiteral(",\"v\":%1").arg(*step.v);
        if (!step.frame.isEmpty())
            json += QStringLiteral(",\"frame\":%1").arg(jsonString(step.frame));
        if (step.event == QLatin1String("running") || step.event == QLatin1String("ended"))
            json += QStringLiteral(",\"state\":%1").arg(stateJson(step.text));
        if (step.status)
            json += QStringLiteral(",\"status\":%1").arg(*step.status);
        line(json + QLatin1Char('}'));
        return;
    }
    case OutputFormat::Csv: {
        csvHeaderOnce({QStringLiteral("time"), QStringLiteral("event"), QStringLiteral("procedure"),
                       QStringLiteral("point"), QStringLiteral("v"), QStringLiteral("frame"), QStringLiteral("state"),
                       QStringLiteral("state_text"), QStringLiteral("status")});
        const bool state = step.event == QLatin1String("running") || step.event == QLatin1String("ended");
        csvRow({now(), step.event, step.procedure, step.point, step.v ? QString::number(*step.v) : QString(),
                step.frame, state ? StateKey(step.text) : QString(), state ? step.text : QString(),
                step.status ? QString::number(*step.status) : QString()});
        return;
    }
    case OutputFormat::Text:
        break;
    }
    // The zeroing is a point of its own name.
    const QString who = step.point.isEmpty() || step.point == step.procedure
        ? step.procedure
        : step.procedure + QLatin1Char(' ') + step.point;
    // A procedure flow with point high is shown as "flow high", the zeroing just once by its name.
    // A result reads "done" for status 0 alone; a missing status counts as not done. Events other
    // than sent and result print their state text and key.
    if (step.event == QLatin1String("sent"))
        line(QStringLiteral("%1: sent the frame %2%3")
                 .arg(who, step.frame, step.v ? QStringLiteral(" (v=%1)").arg(*step.v) : QString()));
    else if (step.event == QLatin1String("result"))
        line(QStringLiteral("%1: %2").arg(who, step.status && *step.status == 0 ? QStringLiteral("done")
                                                                                : QStringLiteral("not done")));
    else
        line(QStringLiteral("%1: %2 %3 (%4)").arg(who, step.event, step.text, StateKey(step.text)));
}
