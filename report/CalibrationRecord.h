// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One calibration point as the journal holds it: its frame row and the row
// of its outcome. Times are the journal's own texts. The texts are kept in
// one block of UTF-8, so that a year of points costs little more than the
// journal's own bytes.
class RecordPoint
{
public:
    enum Field {
        Procedure,     // the dialog's title: 流量标定 ...
        Point,         // high, low, zeroing
        Values,        // as entered, with units
        ReadingBefore,
        Sent,          // the frame row's time; empty when nothing went out
        Outcome,       // the outcome's text; empty when the journal has none
        OutcomeKey,    // the stable key
        OutcomeTime,
        ReadingAfter,
        FIELD_COUNT
    };

    QString text(Field field) const;
    void setText(Field field, const QString &text);

    bool succeeded = false;

private:
    QByteArray m_texts; // the fields in order, each ended by a NUL
};

// The points of one port and device, in the order they were sent.
struct RecordSection
{
    QString port;
    QString device;
    bool simulated = false;
    QList<RecordPoint> points;
};

// Everything a calibration record shows.
struct CalibrationRecord
{
    QString station;
    QString version;
    QDate since;
    QDate until;
    QDateTime generated;
    QString number;     // unique to the station, the period and the generation time
    QString instrument; // empty: not given
    QString technician;
    QList<RecordSection> sections; // the instrument's first, then the simulated ones
};
