// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/RunRecorders.h"

#include "app/CommandLine.h"
#include "app/CQelvoDlg.h"
#include "platform/WindowCentring.h"
#include "session/ReadingsRecord.h"
#include "session/WireTrace.h"
#include "ui/TrendPlacement.h"
#include "ui/TrendWindow.h"

#include <QTimer>

RunRecorders::RunRecorders() = default;
RunRecorders::~RunRecorders() = default;

bool RunRecorders::open(const CommandLineOptions &options, QString &error)
{
    if (!options.record.isNull()) {
        m_record = std::make_unique<ReadingsRecord>(options.record);
        if (!m_record->open(error)) {
            error = QStringLiteral("cannot write the record %1").arg(error);
            return false;
        }
    }
    if (!options.trace.isNull()) {
        m_trace = std::make_unique<WireTrace>(options.trace);
        if (!m_trace->open(error)) {
            error = QStringLiteral("cannot write the trace %1").arg(error);
            return false;
        }
    }
    m_trend = options.trend;
    return true;
}

void RunRecorders::attach(CQelvoDlg &dlg)
{
    InstrumentSession &session = dlg.session();
    QObject::connect(&session, &InstrumentSession::calibrationSent, &dlg,
                     [this](const SentCalibration &sent) { m_journal.frameSent(sent); });
    QObject::connect(&session, &InstrumentSession::statusDecoded, &dlg,
                     [this](const StatusResult &status) { m_journal.statusDecoded(status); });
    if (ReadingsRecord *record = m_record.get()) {
        QObject::connect(&session, &InstrumentSession::measurementDecoded, &dlg,
                         [record](const Measurement &m) { record->measurementDecoded(m); });
        QObject::connect(&session, &InstrumentSession::statusDecoded, &dlg,
                         [record](const StatusResult &s) { record->statusDecoded(s); });
    }
    if (WireTrace *trace = m_trace.get()) {
        QObject::connect(&session, &InstrumentSession::bytesWritten, &dlg,
                         [trace](const QByteArray &bytes) { trace->bytes(false, bytes); });
        QObject::connect(&session, &InstrumentSession::bytesRead, &dlg,
                         [trace](const QByteArray &bytes) { trace->bytes(true, bytes); });
    }
    // The trend with --trend, and with Ctrl+T on the main window: a new
    // one where the last was closed, or the one open brought to the front.
    const auto openTrend = [this, &dlg, &session] {
        if (m_trendWindow) {
            m_trendWindow->raise();
            m_trendWindow->activateWindow();
            return;
        }
        // A child of the main window, so that its modal loop does not shut
        // the trend out, and so that it goes when the main window goes.
        auto *trend = new TrendWindow(&dlg);
        m_trendWindow = trend;
        QObject::connect(&session, &InstrumentSession::measurementDecoded, trend,
                         [trend](const Measurement &m) { trend->addMeasurement(m); });
        // Opened with the main window, both are placed together once the
        // main window is framed; opened later, the trend goes beside it.
        auto *placement = new TrendPlacement(*trend, dlg);
        if (dlg.centring().placed()) {
            placement->show();
        } else {
            const QPointer<TrendPlacement> later(placement);
            dlg.centring().setPlacement([later] {
                if (later)
                    later->arrange();
            });
        }
    };
    QObject::connect(&dlg, &CQelvoDlg::trendAsked, &dlg, openTrend);
    if (m_trend)
        QTimer::singleShot(0, &dlg, openTrend);
}
