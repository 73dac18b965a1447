// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/CalibrationJournals.h"

#include <QPointer>
#include <QWidget>
#include <QString>

#include <memory>

class BrokerPublishing;
class CQelvoDlg;
class ReadingsRecord;
class WireTrace;
struct CommandLineOptions;

// Everything beside the window that follows a run: the calibration
// journal always, and what the command line asks for (the record, the
// trace, the trend). Each is a consumer of the window's signals or of the
// port's tap; none reaches into the window's handlers.
class RunRecorders
{
public:
    RunRecorders();
    ~RunRecorders();

    // Opens the files asked for, before any window; on failure says which
    // and why in error. Two of them on one file (the journal included) are
    // refused. A FIFO is waited for until someone reads it; a stop signal
    // during that wait ends it with false and stoppedWaiting().
    bool open(const CommandLineOptions &options, QString &error);
    bool stoppedWaiting() const { return m_stoppedWaiting; }
    // The journals: each point in the one of its device, real or simulated.
    const CalibrationJournals &journal() const { return *m_journal; }
    // Hooks everything to the main window before it runs; the trend window
    // shows once the main window does.
    void attach(CQelvoDlg &dlg);

private:
    std::unique_ptr<CalibrationJournals> m_journal;
    std::unique_ptr<ReadingsRecord> m_record;
    std::unique_ptr<WireTrace> m_trace;
    std::unique_ptr<BrokerPublishing> m_broker; // with a broker configured
    bool m_trend = false;
    bool m_stoppedWaiting = false;
    QPointer<QWidget> m_trendWindow; // while one is open
    bool m_trendMissing = false;     // its module could not be loaded, which was said
};
