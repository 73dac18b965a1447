// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/CalibrationJournals.h"

// Hands each point to one journal, picked by its simulated flag, and everything else to both, the
// real one first. Each journal needs the replies and port ends to close its own pending points.
CalibrationJournals::CalibrationJournals(const QString &path)
    : m_real(path)
    , m_simulated(CalibrationJournal::simulatedPath(path))
{
}

void CalibrationJournals::frameSent(const SentCalibration &sent)
{
    journalOf(sent).frameSent(sent);
}

void CalibrationJournals::frameNotSent(const SentCalibration &point)
{
    // With no port open and none lost, the session leaves the simulated flag as the caller set it.
    journalOf(point).frameNotSent(point);
}

void CalibrationJournals::statusDecoded(const StatusResult &status)
{
    m_real.statusDecoded(status);
    m_simulated.statusDecoded(status);
}

void CalibrationJournals::measurementDecoded(const Measurement &measurement)
{
    m_real.measurementDecoded(measurement);
    m_simulated.measurementDecoded(measurement);
}

void CalibrationJournals::portChanged()
{
    m_real.portChanged();
    m_simulated.portChanged();
}

void CalibrationJournals::portLost()
{
    m_real.portLost();
    m_simulated.portLost();
}

void CalibrationJournals::stopped()
{
    m_real.stopped();
    m_simulated.stopped();
}

// A journal with nothing waiting costs nothing here.
void CalibrationJournals::flush()
{
    m_real.flush();
    m_simulated.flush();
}

void CalibrationJournals::flushBeforeFrame()
{
    // No point is passed in, so both journals are emptied before the frame.
    m_real.flushBeforeFrame();
    m_simulated.flushBeforeFrame();
}
