// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "cli/CliOptions.h"
#include "broker/BrokerLink.h"
#include "cli/RecordWriter.h"
#include "cli/StandardOutput.h"
#include "session/CalibrationJournals.h"
#include "session/InstrumentSession.h"
#include "session/StopSignals.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

// One run of read, watch, calibrate or zero: the port opened, the session
// at its prompt cadence, what it decodes printed, the calibration frames
// sent and followed, and the exit status. It never reconnects: a port that
// goes away ends the run.
class CliRun : public QObject
{
    Q_OBJECT

public:
    explicit CliRun(const CliOptions &options, QObject *parent = nullptr);

    // Runs the event loop until the run ends; the exit status.
    int exec();

private:
    void finish(int status);
    void onPortFailed(const PortFailure &failure);
    void onHandshake(HandshakeOutcome outcome);
    void onPortLost(const QString &name, const QString &device, const QString &reason);
    void onSignal(int number);
    void onStatus(const StatusResult &status);
    void onMeasurement(const Measurement &measurement);
    void onSent(const SentCalibration &sent);
    void onPointTimeout();
    void onOutputFailed(int error);
    void countReply();
    // watch, calibrate and zero: the broker of the settings file or of
    // --broker, if any.
    void startBroker();

    // The calibration: the first status decides, then each point in turn.
    void beginCalibration(const StatusResult &status);
    void sendPoint(const StatusResult &status);
    void followPoint(const StatusResult &status);
    // A point's reading afterwards is in, or was waited for long enough:
    // the next point goes out, or the run ends.
    void afterReading();
    void result(int status);
    QString portText() const;

    CliOptions m_options;
    const CalibrationProcedure *m_procedure = nullptr;
    InstrumentSession m_session;
    CalibrationJournals m_journal;
    StopSignals m_stopSignals;
    RecordWriter m_writer;
    StandardOutput m_output;
    std::unique_ptr<BrokerLink> m_broker;
    QTimer m_deadline;  // the replies of read and watch, or one point's outcome
    QTimer m_watchFor;
    std::optional<Measurement> m_measurement;
    std::optional<StatusResult> m_status;
    int m_replies = 0;
    std::optional<int> m_exit; // set once the run is over

    // Reading: a point has ended, its reading afterwards is awaited before
    // the next point goes out or the run ends.
    enum class Phase { Deciding, Waiting, Reading, Over };
    Phase m_phase = Phase::Deciding;
    QList<CalibrationPoint> m_points;
    qsizetype m_pointIndex = 0;
    int m_codeBefore = 0;
    bool m_seenRunning = false;
    bool m_moved = false; // a code other than the one before the frame was seen
    std::optional<StatusResult> m_lastStatus; // calibrate and zero
    bool m_measured = false; // a measurement reply since the handshake
    std::optional<int> m_endStatus; // the run's status once the last point's reading is in
};
