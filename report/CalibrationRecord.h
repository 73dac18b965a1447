// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One calibration point as the journal holds it: its frame row and the row
// of its outcome. Times are the journal's own texts.
struct RecordPoint
{
    QString procedure;     // the dialog's title: 流量标定 ...
    QString point;         // high, low, zeroing
    QString values;        // as entered, with units
    QString readingBefore;
    QString sent;          // the frame row's time; empty when nothing went out
    QString outcome;       // the outcome's text; empty when the journal has none
    QString outcomeKey;    // the stable key; empty in journals older than it
    QString outcomeTime;
    QString readingAfter;
    bool succeeded = false;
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
