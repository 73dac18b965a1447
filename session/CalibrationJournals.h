// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/CalibrationJournal.h"

// The calibration journal and, beside it, the simulated one: each point
// goes to the journal of the device it went to, so that a run against the
// simulator never lands among the real ones, however the front end reached
// it. Both follow every status reply and every end of a port.
class CalibrationJournals
{
public:
    explicit CalibrationJournals(const QString &path = CalibrationJournal::defaultPath());

    const QString &path() const { return m_real.path(); }
    const QString &simulatedPath() const { return m_simulated.path(); }

    void frameSent(const SentCalibration &sent);
    void frameNotSent(const SentCalibration &point);
    void statusDecoded(const StatusResult &status);
    void measurementDecoded(const Measurement &measurement);
    void portChanged();
    void portLost();
    void stopped();
    void flush();
    void flushBeforeFrame();
    bool hasWaitingRows() const { return m_real.hasWaitingRows() || m_simulated.hasWaitingRows(); }

private:
    CalibrationJournal &journalOf(const SentCalibration &point) { return point.simulated ? m_simulated : m_real; }

    CalibrationJournal m_real;
    CalibrationJournal m_simulated;
};
