// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/RunRecorders.h"

#include "app/CommandLine.h"
#include "app/CQelvoDlg.h"
#include "session/ReadingsRecord.h"
#include "session/WireTrace.h"
#include "ui/TrendWindow.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int TREND_GAP = 8;

// Beside the main window, right or else left, where there is room on its
// screen; otherwise at the screen's left edge, over the main window's
// readings (which the trend shows too) rather than over its buttons.
void placeBeside(QWidget &trend, const QWidget &main)
{
    const QScreen *screen = main.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = main.frameGeometry();
    // On a low screen the trend is made as low as the screen, so that its
    // last chart is not cut off at the bottom.
    const int decoration = trend.frameGeometry().height() - trend.height();
    if (trend.frameGeometry().height() > room.height())
        trend.resize(trend.width(), std::max(trend.minimumSizeHint().height(), room.height() - decoration));
    const QSize size = trend.frameGeometry().size();
    const int top = std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - size.height()));
    if (frame.right() + TREND_GAP + size.width() <= room.right())
        trend.move(frame.right() + TREND_GAP, top);
    else if (frame.left() - TREND_GAP - size.width() >= room.left())
        trend.move(frame.left() - TREND_GAP - size.width(), top);
    else
        trend.move(room.left(), top);
}

// The window manager places the main window after it shows, and the
// window may centre itself again once it knows its frame: the trend
// follows the main window's moves until the technician moves the trend.
class TrendPlacement : public QObject
{
public:
    TrendPlacement(QWidget &trend, QWidget &main) : QObject(&trend), m_trend(trend), m_main(main)
    {
        main.installEventFilter(this);
    }

    void place()
    {
        placeBeside(m_trend, m_main);
        m_placed = m_trend.pos();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_main && event->type() == QEvent::Move && m_main.isVisible()) {
            if (m_trend.isVisible() && m_trend.pos() != m_placed)
                m_main.removeEventFilter(this);
            else
                place();
        }
        return false;
    }

private:
    QWidget &m_trend;
    QWidget &m_main;
    QPoint m_placed;
};
} // namespace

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
    if (m_trend) {
        // A child of the main window, so that its modal loop does not shut
        // the trend out, and so that it goes when the main window goes.
        auto *trend = new TrendWindow(&dlg);
        QObject::connect(&session, &InstrumentSession::measurementDecoded, trend,
                         [trend](const Measurement &m) { trend->addMeasurement(m); });
        auto *placement = new TrendPlacement(*trend, dlg);
        // Placed again once shown, when its frame may be known.
        QTimer::singleShot(0, trend, [trend, placement] {
            placement->place();
            trend->show();
            placement->place();
        });
    }
}
