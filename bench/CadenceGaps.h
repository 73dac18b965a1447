// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QVector>

class InstrumentSession;
class QProcess;
class QString;

// The cadence benches' common run: the session polls COM2 for `seconds`
// after `startAfterMs`, with an oxygen zeroing sent every `everyMs` from
// then on so that journal rows keep coming, and the gaps between status
// requests and between any two requests are kept from then on, in ms.
struct CadenceGaps
{
    QVector<qint64> status;
    QVector<qint64> request;

    // A steady simulator at `link` whose calibrations end in a second;
    // false, said on stderr, when it does not come up.
    static bool StartSimulator(QProcess &sim, const QString &simulator, const QString &link);
    static CadenceGaps Run(InstrumentSession &session, int seconds, int startAfterMs, int everyMs);
    static double Median(QVector<qint64> values);
    static qint64 Slowest(const QVector<qint64> &values);
};
