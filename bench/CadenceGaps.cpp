// SPDX-License-Identifier: GPL-3.0-or-later

#include "CadenceGaps.h"

#include "protocol/Channels.h"
#include "session/InstrumentSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
// Stamps the poll requests a session writes and turns the stamps into gaps in ms. The simulator
// has to be up before Run, which opens the port, spins the application's event loop until its own
// quit timer fires, and then passes both lists of stamps through gapsFrom. A gap counts only if
// its earlier stamp is at or after the start: with 2900, 3100, 3400 and a start of 3000, only 300
// is kept.
QVector<qint64> gapsFrom(const QVector<qint64> &times, qint64 from)
{
    QVector<qint64> result;
    for (qsizetype i = 1; i < times.size(); ++i) {
        if (times[i - 1] >= from)
            result.append(times[i] - times[i - 1]);
    }
    return result;
}
} // namespace

bool CadenceGaps::StartSimulator(QProcess &sim, const QString &simulator, const QString &link)
{
    // Only stderr is passed through; stdout stays piped, because the wait below takes its first
    // output as the sign that the simulator is up.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(simulator, {QStringLiteral("--link"), link, QStringLiteral("--preheat"), QStringLiteral("0"),
                          QStringLiteral("--steady"), QStringLiteral("--cal-seconds"), QStringLiteral("1"),
                          QStringLiteral("--hold-seconds"), QStringLiteral("1")});
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return false;
    }
    return true;
}

CadenceGaps CadenceGaps::Run(InstrumentSession &session, int seconds, int startAfterMs, int everyMs)
{
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> statusTimes, requestTimes;
    // A status request goes into both lists, since it also bounds the gap between any two
    // requests.
    const auto watching = QObject::connect(&session, &InstrumentSession::bytesWritten, [&](const QByteArray &bytes) {
        const bool status = bytes.startsWith(QByteArray::fromHex("0288"));
        if (status)
            statusTimes.append(clock.elapsed());
        if (status || bytes.startsWith(QByteArray::fromHex("0286")))
            requestTimes.append(clock.elapsed());
    });
    session.OpenPort(1);
    session.Start();
    QTimer calibrations;
    calibrations.callOnTimeout([&] {
        session.SendCalibration({CH_O2ZERO, QStringLiteral("氧化锆调零"), CalibrationPoint::Zeroing});
    });
    // The repeating timer only starts here, so the first zeroing goes out one period later: 3000
    // and 4000 give about 7000 ms.
    QTimer::singleShot(startAfterMs, &calibrations, [&] { calibrations.start(everyMs); });
    QTimer::singleShot(seconds * 1000 + startAfterMs, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    session.Stop();
    // The session outlives this call, but the lambda refers to locals of it.
    QObject::disconnect(watching);
    return {gapsFrom(statusTimes, startAfterMs), gapsFrom(requestTimes, startAfterMs)};
}

// Taken by value because sorting reorders it. An even count averages the middle two: 500, 510,
// 530, 900 gives 520.
double CadenceGaps::Median(QVector<qint64> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? double(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

qint64 CadenceGaps::Slowest(const QVector<qint64> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}
