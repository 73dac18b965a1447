// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "report/CalibrationRecord.h"

#include <QDate>
#include <QList>
#include <QString>

// The calibration points of a journal whose frame went out (or was not
// sent) between two local dates, inclusive, one section per port and
// device, each point with the outcome row that ends it. The file is read
// in pieces, so that a year of rows costs the points of the period only.
// Journals of every earlier layout are read; a row that is not whole
// (torn) is passed over. A journal that does not exist holds no points;
// one that cannot be read, or is not a journal, gives false and the reason.
bool ReadJournalPoints(const QString &path, QDate since, QDate until, bool simulated, QList<RecordSection> &sections,
                       QString &error);
