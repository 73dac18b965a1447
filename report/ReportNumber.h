// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The record's number: the day it was made and eight hex digits of a
// digest of the station, the period and the generation time (to the
// millisecond), so that no two records of a station share one.
QString ReportNumber(const QString &station, QDate since, QDate until, const QDateTime &generated);
