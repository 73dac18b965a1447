// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the record says of the station, from the settings file: the broker's
// station name ([broker] station=, else the host name, as the broker link
// has it), and [station] instrument= and technician=, since the instrument
// tells neither its serial number nor who calibrates it.
struct StationSettings
{
    QString station;
    QString instrument;
    QString technician;

    // Only a regular file is read, so that a FIFO there cannot hold us.
    static StationSettings load(const QString &filePath);
};
