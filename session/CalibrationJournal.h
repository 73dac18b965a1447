// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"
#include "protocol/StateKeys.h"
#include "protocol/StatusDecoding.h"
#include "session/FailureNotice.h"
#include "session/SentCalibration.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <optional>

// The record of every calibration the tool starts: one row for each frame
// sent (or not sent, with no port open), and one when the point ends: the
// first settled state its channel shows after the point was seen running,
// or a row that it ended without an outcome, and why. The outcome key
// column holds a stable English key for how it ended; the last column the
// channel's reading, with the window's decimals and unit: on a frame row
// the last one decoded before it went out, on an outcome row the first one
// decoded after the outcome (both flows for the flow, the oxygen for the
// zeroing). An outcome row waits for that reply, at most three seconds,
// and goes without a reading when none comes or the run stops first.
//
// Rows are written by flush(): the session's front end calls it after each
// poll step, when the next step's timer is already running, and before the
// next calibration frame goes out, so that slow storage never stretches the
// cycle and every row is on disk before the next frame. Rows that wait
// longer than a second without a flush are written anyway. A row that
// cannot be written costs one line on standard error (one for each run of
// failures) and never holds up the calibration.
class CalibrationJournal
{
public:
    explicit CalibrationJournal(const QString &path = defaultPath());
    ~CalibrationJournal();

    // $XDG_DATA_HOME/qelvo/calibrations.csv, by default under
    // ~/.local/share.
    static QString defaultPath();
    // $XDG_DATA_HOME/qelvo/simulated/calibrations.csv: the journal of runs
    // against the simulated instrument.
    static QString simulatedPath();
    // The simulated journal beside a journal: simulated/ in its folder.
    static QString simulatedPath(const QString &journal);
    static const QStringList &header();

    const QString &path() const { return m_path; }
    void frameSent(const SentCalibration &sent);
    // A calibration confirmed while no port was open: nothing went out.
    void frameNotSent(const SentCalibration &point);
    void statusDecoded(const StatusResult &status);
    void measurementDecoded(const Measurement &measurement);
    // An outcome row waits for the reading afterwards.
    bool awaitsReading() const { return !m_awaiting.isEmpty(); }
    // The channel's reading as the journal writes it: "101.3 kPa", for the
    // flow "actual flow 1.23 m³/min; standard flow 1.20 m³/min".
    static QString readingText(int channel, const Measurement &measurement);
    static constexpr int READING_WAIT_MS = 3000;
    // Every point still pending ends without an outcome: the technician
    // chose a port, the port was lost, the tool stops. stopped() also
    // writes what is waiting before it returns.
    void portChanged();
    void portLost();
    void stopped();

    // Writes the rows that wait, on disk before it returns, with at most
    // one fsync: the folder entry of a journal it made waits for the next
    // call. For the end of each poll step.
    void flush();
    // The same with nothing left for later: before a frame goes out.
    void flushBeforeFrame();
    bool hasWaitingRows() const { return !m_waiting.isEmpty() || !m_awaiting.isEmpty(); }

private:
    struct Pending
    {
        SentCalibration sent;
        int codeBefore; // the channel's code in the last reply before it went out
        bool seenRunning = false;
        int replies = 0; // status replies since it went out
    };

    struct Awaiting
    {
        QStringList row;
        int channel;
    };

    void endAllPending(State why);
    // The outcome rows still waiting for a reading go without one.
    void releaseAwaiting();
    void queue(const QStringList &row);
    void write(bool complete);

    QString m_path;
    std::array<std::optional<Pending>, CHANNEL_COUNT> m_pending;
    std::array<int, CHANNEL_COUNT> m_lastCode;
    std::optional<Measurement> m_lastMeasurement;
    QList<Awaiting> m_awaiting;
    QList<QStringList> m_behind; // rows that came after an awaiting outcome
    QTimer m_readingWait;
    QList<QStringList> m_waiting;
    QTimer m_late;
    bool m_folderOwed = false; // a journal made, its folder not yet synced
    FailureNotice m_failure;
};
