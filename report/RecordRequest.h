// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// What a calibration record is asked for: the period, the journals it is
// made from, and what the settings file and the command line say of the
// station.
struct RecordRequest
{
    struct Journal
    {
        QString path;
        bool simulated = false;
    };

    QDate since;
    QDate until;
    QList<Journal> journals; // the instrument's first
    QString port;            // only this port's sections; empty: every port
    QString settingsFile;
    std::optional<QString> instrument; // over the settings file's, where given
    std::optional<QString> technician;

    // The record, numbered and dated now; false with the reason when a
    // journal cannot be read.
    bool make(CalibrationRecord &record, QString &error) const;
};
