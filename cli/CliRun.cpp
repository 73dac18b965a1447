// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/CliRun.h"

#include "cli/StandardOutput.h"

#include "cli/ExitStatus.h"
#include "protocol/Frames.h"
#include "protocol/PointEntryCheck.h"
#include "broker/BrokerLogging.h"
#include "session/PortHolder.h"
#include "session/PortMap.h"
#include "session/PortSettings.h"

#include <cerrno>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {
// Zeroing has codes of its own, so a code can be read only together with its channel. Either
// running code counts, whichever point it belongs to.
bool isRunningCode(int channel, int code)
{
    if (channel == CH_O2ZERO)
        return code == ZERO_RUNNING;
    return code == CAL_FIRST_RUNNING || code == CAL_SECOND_RUNNING;
}

// The code that shows the point running.
int runningCode(const CalibrationProcedure &procedure, CalibrationPoint point)
{
    if (procedure.isZeroing())
        return ZERO_RUNNING;
    // The codes go by order, not by high or low: where a procedure starts with the high point,
    // high gives CAL_FIRST_RUNNING and low gives CAL_SECOND_RUNNING.
    return point == procedure.first ? CAL_FIRST_RUNNING : CAL_SECOND_RUNNING;
}

// The codes that end a point, and which of them is its success: the first
// point of a pair ends waiting for the second.
bool endsPoint(const CalibrationProcedure &procedure, CalibrationPoint point, int code)
{
    if (procedure.isZeroing())
        return code == ZERO_SUCCESS || code == ZERO_FAILURE;
    // CAL_FAILED ends either point, CAL_WAIT_SECOND only the first and CAL_DONE only the second. A
    // CAL_DONE seen while the first point is awaited is therefore not taken for its end.
    return code == CAL_FAILED || code == (point == procedure.first ? CAL_WAIT_SECOND : CAL_DONE);
}

// Meant for a code that endsPoint has accepted. For another code false does not mean failure, as
// the point may still be running.
bool pointSucceeded(const CalibrationProcedure &procedure, CalibrationPoint point, int code)
{
    if (procedure.isZeroing())
        return code == ZERO_SUCCESS;
    return code == (point == procedure.first ? CAL_WAIT_SECOND : CAL_DONE);
}

QString seconds(qint64 ms)
{
    // Up to six significant digits without trailing zeros: 120000 ms reads 120, and 500 ms reads
    // 0.5.
    return QString::number(static_cast<double>(ms) / 1000, 'g', 6);
}
} // namespace

CliRun::CliRun(const CliOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_procedure(options.channel >= 0 ? ProcedureOf(options.channel) : nullptr)
    , m_writer(options.format)
{
    m_deadline.setSingleShot(true);
    m_watchFor.setSingleShot(true);
    m_session.setCadence(Cadence::Prompt);
    if (options.intervalMs)
        m_session.setRequestInterval(static_cast<int>(*options.intervalMs));
    m_writer.onFailure([this](int error) { onOutputFailed(error); });
    connect(&m_output, &StandardOutput::closed, this, [this] { onOutputFailed(EPIPE); });
    // The journal hears of each reply before the run acts on it, so that an
    // outcome is on disk before the run ends on it.
    connect(&m_session, &InstrumentSession::calibrationSent, this,
            [this](const SentCalibration &sent) { m_journal.frameSent(sent); });
    connect(&m_session, &InstrumentSession::statusDecoded, this,
            [this](const StatusResult &status) { m_journal.statusDecoded(status); });
    connect(&m_session, &InstrumentSession::measurementDecoded, this,
            [this](const Measurement &measurement) { m_journal.measurementDecoded(measurement); });
    connect(&m_session, &InstrumentSession::calibrationSent, this, &CliRun::onSent);
    connect(&m_session, &InstrumentSession::portFailed, this, &CliRun::onPortFailed);
    connect(&m_session, &InstrumentSession::handshakeFinished, this, &CliRun::onHandshake);
    connect(&m_session, &InstrumentSession::portLost, this, &CliRun::onPortLost);
    connect(&m_session, &InstrumentSession::statusDecoded, this, &CliRun::onStatus);
    connect(&m_session, &InstrumentSession::measurementDecoded, this, &CliRun::onMeasurement);
    connect(&m_stopSignals, &StopSignals::raised, this, &CliRun::onSignal);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_procedure && m_phase == Phase::Waiting) {
            onPointTimeout();
            return;
        }
        if (m_procedure && m_phase == Phase::Reading) {
            // No reading afterwards: the journal's row goes without it.
            afterReading();
            return;
        }
        StandardOutput::say(QStringLiteral("no %1 from %2 within %3 s")
                .arg(m_options.command == CliCommand::Read ? QStringLiteral("status and measurement reply")
                         : m_procedure                     ? QStringLiteral("status reply")
                                                           : QStringLiteral("reply"),
                     portText(), seconds(m_options.timeoutMs)));
        finish(ExitStatus::Timeout);
    });
    connect(&m_watchFor, &QTimer::timeout, this, [this] { finish(ExitStatus::Success); });
}

QString CliRun::portText() const
{
    const QString name = PortMap::portName(m_options.portIndex);
    return PortMap::describe(PortMap::knownName(name), PortMap::devicePath(name));
}

int CliRun::exec()
{
    QString error;
    if (!m_stopSignals.install(error))
        StandardOutput::say(error);
    m_output.watchReader();
    if (m_session.OpenPort(m_options.portIndex) <= 0)
        return m_exit.value_or(ExitStatus::PortUnusable);
    if (m_options.command != CliCommand::Read)
        startBroker();
    m_session.Start();
    m_deadline.start(static_cast<int>(m_options.timeoutMs));
    if (m_options.forMs)
        m_watchFor.start(static_cast<int>(*m_options.forMs));
    return QCoreApplication::exec();
}

void CliRun::finish(int status)
{
    if (m_exit)
        return;
    m_exit = status;
    m_phase = Phase::Over;
    m_deadline.stop();
    m_watchFor.stop();
    // Nothing more goes out; the port and its lock are released now, not at
    // exit.
    m_session.Stop();
    m_session.com().CloseCom();
    // Every row of the run on disk, an outcome still waiting for its
    // reading without it.
    m_journal.stopped();
    if (m_broker) {
        // The rows of this run go with it, as far as the broker takes them
        // within the link's wait; the rest go on the next run.
        m_broker->stop();
    }
    QCoreApplication::exit(status);
}

void CliRun::startBroker()
{
    QString error;
    const std::optional<BrokerSettings> settings =
        BrokerSettings::load(PortSettings::defaultFilePath(), m_options.brokerUrl, error);
    if (!settings) {
        // A broker that cannot be used never stops the watch.
        if (!error.isEmpty())
            qCWarning(lcBroker).noquote() << QStringLiteral("%1; the run goes on without the broker").arg(error);
        return;
    }
    m_broker = std::make_unique<BrokerLink>(*settings, m_journal.path());
    m_broker->setPort(PortMap::knownName(PortMap::portName(m_options.portIndex)));
    m_broker->setSimulated(m_session.com().simulated());
    m_broker->start();
}

void CliRun::onPortFailed(const PortFailure &failure)
{
    const QString port = PortMap::describe(failure.name, failure.device);
    if (failure.busy) {
        const std::optional<qint64> pid = PortHolder::lockPid(failure.device);
        StandardOutput::say(QStringLiteral("another program holds %1%2; the window and qelvo-cli never share a port")
                .arg(port, pid ? QStringLiteral(" (process %1, by its lock file)").arg(*pid) : QString()));
        m_exit = ExitStatus::PortBusy;
    } else {
        StandardOutput::say(QStringLiteral("cannot use %1: %2").arg(port, failure.reason));
        m_exit = ExitStatus::PortUnusable;
    }
}

void CliRun::onHandshake(HandshakeOutcome outcome)
{
    if (outcome == HandshakeOutcome::Unanswered) {
        StandardOutput::say(QStringLiteral("no answer to the handshake on %1").arg(portText()));
        finish(ExitStatus::NoHandshake);
    }
    // A device gone during the handshake is reported as lost.
}

void CliRun::onPortLost(const QString &name, const QString &device, const QString &reason)
{
    StandardOutput::say(QStringLiteral("%1 is gone (%2); qelvo-cli does not wait for it").arg(PortMap::describe(name, device), reason));
    m_journal.portLost();
    if (m_procedure)
        result(ExitStatus::PortUnusable);
    finish(ExitStatus::PortUnusable);
}

void CliRun::onSignal(int number)
{
    const char *name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    StandardOutput::say(QStringLiteral("stopped by %1; nothing more is sent").arg(QLatin1String(name)));
    m_journal.stopped();
    if (m_procedure && (m_phase == Phase::Waiting || m_phase == Phase::Reading))
        result(ExitStatus::SignalBase + number);
    finish(ExitStatus::SignalBase + number);
}

// Standard output gone or full: as on SIGINT, nothing more is sent, and a
// point in progress is journalled as stopped.
void CliRun::onOutputFailed(int error)
{
    if (m_exit)
        return;
    const int status = StandardOutput::failureStatus(error);
    m_journal.stopped();
    finish(status);
}

// Called after the reply has been written, so the last one counted is still printed. Status and
// measurement replies share the counter: --count 3 may end after two of one kind and one of the
// other.
void CliRun::countReply()
{
    ++m_replies;
    if (m_options.count && m_replies >= *m_options.count)
        finish(ExitStatus::Success);
}

void CliRun::onMeasurement(const Measurement &measurement)
{
    if (m_exit)
        return;
    if (m_broker)
        m_broker->measurementDecoded(measurement);
    switch (m_options.command) {
    case CliCommand::Read:
        m_measurement = measurement;
        if (m_status) {
            m_writer.read(*m_measurement, *m_status);
            finish(ExitStatus::Success);
        }
        return;
    case CliCommand::Watch:
        m_deadline.start(static_cast<int>(m_options.timeoutMs));
        m_writer.watch(measurement);
        countReply();
        return;
    case CliCommand::Calibrate:
    case CliCommand::Zero:
        // Each point goes out with a reading before it, and the run ends
        // with the reading after the last.
        m_measured = true;
        if (m_phase == Phase::Deciding && m_lastStatus) {
            beginCalibration(*m_lastStatus);
        } else if (m_phase == Phase::Reading) {
            m_deadline.stop();
            afterReading();
        }
        return;
    default:
        return;
    }
}

void CliRun::onStatus(const StatusResult &status)
{
    if (m_exit)
        return;
    // Before the run acts on it: the status that ends a calibration goes
    // out with the run.
    if (m_broker)
        m_broker->statusDecoded(status);
    switch (m_options.command) {
    case CliCommand::Read:
        m_status = status;
        if (m_measurement) {
            m_writer.read(*m_measurement, *m_status);
            finish(ExitStatus::Success);
        }
        return;
    case CliCommand::Watch:
        m_deadline.start(static_cast<int>(m_options.timeoutMs));
        m_writer.watch(status);
        countReply();
        return;
    case CliCommand::Calibrate:
    case CliCommand::Zero:
        m_lastStatus = status;
        if (m_phase == Phase::Deciding && m_measured)
            beginCalibration(status);
        else if (m_phase == Phase::Waiting)
            followPoint(status);
        return;
    case CliCommand::Ports:
    case CliCommand::Report:
        return;
    }
}

// The first status after the handshake: no point is sent into a running
// calibration, and the channel's flag decides which point comes next.
void CliRun::beginCalibration(const StatusResult &status)
{
    const int channel = m_procedure->channel;
    const QString name = ProcedureName(channel);
    const QString text = status.channels[channel].text;
    if (isRunningCode(channel, status.codes[channel])) {
        StandardOutput::say(QStringLiteral("the %1 calibration is running already (%2); nothing is sent").arg(name, text));
        finish(ExitStatus::Usage);
        return;
    }
    if (m_procedure->isZeroing()) {
        m_points = {CalibrationPoint::Zeroing};
    } else {
        const CalibrationPoint next = m_procedure->nextPoint(m_session.lowPointNext()[channel]);
        const QString nextName = PointName(next);
        if (m_options.point && *m_options.point != next) {
            StandardOutput::say(next == m_procedure->first
                    ? QStringLiteral("the instrument takes the %1 point of %2 first; nothing is sent").arg(nextName, name)
                    : QStringLiteral("the instrument waits for the %1 point of %2 (%3); nothing is sent")
                          .arg(nextName, name, text));
            finish(ExitStatus::Usage);
            return;
        }
        if (!m_options.point && next != m_procedure->first) {
            StandardOutput::say(QStringLiteral("the instrument waits for the %1 point of %2 (%3): finish it with --point %1; "
                               "nothing is sent")
                    .arg(nextName, name, text));
            finish(ExitStatus::Usage);
            return;
        }
        m_points = m_options.point ? QList<CalibrationPoint>{*m_options.point}
                                   : QList<CalibrationPoint>{m_procedure->first, m_procedure->second()};
    }
    m_pointIndex = 0;
    sendPoint(status);
}

void CliRun::sendPoint(const StatusResult &status)
{
    const CalibrationPoint point = m_points[m_pointIndex];
    SentCalibration sent{.channel = m_procedure->channel, .procedure = m_procedure->caption, .point = point};
    if (!m_procedure->isZeroing()) {
        const QStringList texts = *(point == CalibrationPoint::High ? m_options.highTexts : m_options.lowTexts);
        // Checked when the command line was read; checked again, as it is
        // the check that gives the frame's v.
        const PointEntryCheck check = CheckPointEntries(*m_procedure, texts);
        if (!check.accepted()) {
            StandardOutput::say(check.message.trimmed());
            finish(ExitStatus::Usage);
            return;
        }
        sent.v = check.v;
        for (std::size_t i = 0; i < m_procedure->values.size(); ++i) {
            const PointValue &value = m_procedure->values[i];
            sent.values.append({value.label, check.values[i], value.journalUnit});
        }
    }
    m_codeBefore = status.codes[m_procedure->channel];
    m_seenRunning = false;
    m_moved = false;
    m_phase = Phase::Waiting;
    if (!m_session.SendCalibration(sent)) {
        StandardOutput::say(QStringLiteral("%1 is not open; nothing was sent").arg(portText()));
        finish(ExitStatus::PortUnusable);
        return;
    }
    // Standard output may have gone with the line that told of the frame.
    if (m_exit)
        return;
    m_deadline.start(static_cast<int>(m_options.timeoutMs));
}

void CliRun::onSent(const SentCalibration &sent)
{
    m_writer.step({QStringLiteral("sent"), ProcedureName(sent.channel), PointName(sent.point), sent.v,
                   QString::fromLatin1(sent.frame.toHex(' ').toUpper())});
}

void CliRun::followPoint(const StatusResult &status)
{
    const int channel = m_procedure->channel;
    const CalibrationPoint point = m_points[m_pointIndex];
    const int code = status.codes[channel];
    const QString name = ProcedureName(channel);
    const QString text = status.channels[channel].text;
    if (!m_seenRunning && code == runningCode(*m_procedure, point)) {
        m_seenRunning = true;
        m_writer.step({QStringLiteral("running"), name, PointName(point), std::nullopt, QString(), text});
        // Standard output may be gone with it.
        if (m_exit)
            return;
    }
    // A code left from before the frame went out is no outcome, until the
    // channel has shown something else.
    if (code != m_codeBefore)
        m_moved = true;
    if (!m_moved || !endsPoint(*m_procedure, point, code))
        return;
    m_writer.step({QStringLiteral("ended"), name, PointName(point), std::nullopt, QString(), text});
    if (m_exit)
        return;
    if (!pointSucceeded(*m_procedure, point, code)) {
        StandardOutput::say(QStringLiteral("the instrument reports the %1 %2 point failed (%3)").arg(name, PointName(point), text));
        m_endStatus = ExitStatus::CalibrationFailed;
    } else if (++m_pointIndex >= m_points.size()) {
        m_endStatus = ExitStatus::Success;
    }
    // The next measurement reply is the reading afterwards, and the next
    // point's reading before: the instrument waits for that point, which
    // goes out once it is in.
    m_phase = Phase::Reading;
    m_deadline.start(CalibrationJournal::READING_WAIT_MS);
}

void CliRun::afterReading()
{
    if (m_endStatus) {
        result(*m_endStatus);
        finish(*m_endStatus);
    } else {
        sendPoint(*m_lastStatus);
    }
}

void CliRun::onPointTimeout()
{
    if (m_phase != Phase::Waiting)
        return;
    const CalibrationPoint point = m_points[m_pointIndex];
    StandardOutput::say(QStringLiteral("no outcome of the %1 %2 point within %3 s")
            .arg(ProcedureName(m_procedure->channel), PointName(point), seconds(m_options.timeoutMs)));
    m_journal.stopped();
    result(ExitStatus::Timeout);
    finish(ExitStatus::Timeout);
}

void CliRun::result(int status)
{
    if (m_exit)
        return;
    // Needs m_procedure, so callers that can run without one test it first. The point stays empty
    // because the record is about the whole run.
    CalibrationStep step{QStringLiteral("result"), ProcedureName(m_procedure->channel), QString()};
    step.status = status;
    m_writer.step(step);
}
