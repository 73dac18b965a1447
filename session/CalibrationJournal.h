// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/StatusDecoding.h"
#include "session/FailureNotice.h"
#include "session/SentCalibration.h"

#include <QString>

#include <array>
#include <optional>

// The record of every calibration the tool starts: one row for each frame
// sent, one when a later status reply first shows how that point ended.
// Each row is on disk before the call returns; a row that cannot be
// written costs one line on standard error (one for each run of failures)
// and never holds up the calibration.
class CalibrationJournal
{
public:
    explicit CalibrationJournal(const QString &path = defaultPath());

    // $XDG_DATA_HOME/qelvo/calibrations.csv, by default under
    // ~/.local/share.
    static QString defaultPath();
    static const QStringList &header();

    const QString &path() const { return m_path; }
    void frameSent(const SentCalibration &sent);
    void statusDecoded(const StatusResult &status);
    // Every point still waiting for its outcome ends without one: the port
    // was changed, the port was lost, or the run was stopped.
    void portChanged();
    void portLost();
    void stopped();

private:
    struct Pending
    {
        SentCalibration sent;
        int codeBefore; // the channel's code in the last reply before it went out
        bool moved = false; // a code other than codeBefore was seen since
    };

    void write(const QStringList &row);

    QString m_path;
    std::array<std::optional<Pending>, CHANNEL_COUNT> m_pending;
    std::array<int, CHANNEL_COUNT> m_lastCode;
    FailureNotice m_failure;
};
