// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// A heading in the window's language with its English beside it.
struct Bilingual
{
    const char *chinese;
    const char *english;

    QString both() const; // "站点 Station"
};

// Every text of the calibration record, for each of its forms.
namespace ReportTexts {
inline constexpr Bilingual TITLE{"标定记录", "Calibration record"};
inline constexpr Bilingual NUMBER{"报告编号", "Report number"};
inline constexpr Bilingual STATION{"站点", "Station"};
inline constexpr Bilingual VERSION{"软件版本", "Tool version"};
inline constexpr Bilingual PERIOD{"期间", "Period"};
inline constexpr Bilingual GENERATED{"生成时间", "Generated"};
inline constexpr Bilingual INSTRUMENT{"仪器序列号", "Instrument serial number"};
inline constexpr Bilingual NOT_GIVEN{"未给出", "not given"};
inline constexpr Bilingual PORT{"端口", "Port"};
inline constexpr Bilingual SIMULATED{"模拟仪器", "Simulated instrument"};
inline constexpr Bilingual PROCEDURE{"标定程序", "Procedure"};
inline constexpr Bilingual POINT{"标定点", "Point"};
inline constexpr Bilingual VALUES{"输入值", "Entered values"};
inline constexpr Bilingual BEFORE{"标定前读数", "Reading before"};
inline constexpr Bilingual SENT{"发送时间", "Sent"};
inline constexpr Bilingual OUTCOME{"结果", "Outcome"};
inline constexpr Bilingual OUTCOME_TIME{"结果时间", "Time of outcome"};
inline constexpr Bilingual AFTER{"标定后读数", "Reading afterwards"};
inline constexpr Bilingual NO_OUTCOME{"未记录", "no outcome recorded"};
inline constexpr Bilingual NOT_SUCCEEDED{"未成功", "Did not succeed"};
inline constexpr Bilingual NONE{"本期间没有标定", "There were no calibrations in this period"};
inline constexpr Bilingual TECHNICIAN{"技术员", "Technician"};
inline constexpr Bilingual SIGNATURE{"签名", "Signature"};
inline constexpr Bilingual DATE{"日期", "Date"};
inline constexpr Bilingual CLOSING{"本记录中的结果仅与上述仪器有关。",
                                   "The results in this record relate only to the instrument named above."};
inline constexpr int COLUMN_COUNT = 8;
inline constexpr Bilingual COLUMNS[COLUMN_COUNT] = {PROCEDURE, POINT, VALUES, BEFORE, SENT, OUTCOME, OUTCOME_TIME, AFTER};

// One line of the record's head: its label and its value.
struct HeadField
{
    Bilingual label;
    QString value;
};
// The record's head, in the order every form shows it.
QList<HeadField> headFields(const CalibrationRecord &record);
// "高点 high", "低点 low", "调零 zeroing" for the journal's point names.
QString pointText(const QString &point);
// The journal's time as a person reads it: 2027-01-05 10:15:30.
QString timeText(const QString &journalTime);
// "第 1 页，共 2 页 · page 1 of 2"
QString pageText(int page, int pages);
// "2027-01-01 – 2027-01-31", one date for a day.
QString periodText(QDate since, QDate until);
// What a point shows where the journal has nothing: no frame went out, no
// outcome was recorded.
QString emptyText();
// The point's cells, in the order of COLUMNS.
QStringList cells(const RecordPoint &point);
// The plain line of a point that did not succeed.
QString failedLine(const RecordPoint &point);
// "COM2 (/dev/ttyS1)"
QString portText(const RecordSection &section);
} // namespace ReportTexts
