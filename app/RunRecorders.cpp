#include "app/RunRecorders.h"

#include "app/CQelvoDlg.h"
#include "app/CommandLine.h"
#include "device/WireTrace.h"
#include "monitor/ReadingsRecord.h"
#include "ui/TrendWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int TREND_GAP = 8;

// To the right of the main window when there is room on its screen;
// elsewhere the window manager decides.
void placeBeside(QWidget &trend, const QWidget &main)
{
    const QRect frame = main.frameGeometry();
    const QScreen *screen = main.screen();
    const QPoint at(frame.right() + TREND_GAP, frame.top());
    if (screen && screen->availableGeometry().contains(QRect(at, trend.frameGeometry().size())))
        trend.move(at);
}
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
    QObject::connect(&dlg, &CQelvoDlg::calibrationSent, &dlg,
                     [this](const SentCalibration &sent) { m_journal.frameSent(sent); });
    QObject::connect(&dlg, &CQelvoDlg::statusDecoded, &dlg,
                     [this](const StatusResult &status) { m_journal.statusDecoded(status); });
    if (ReadingsRecord *record = m_record.get()) {
        QObject::connect(&dlg, &CQelvoDlg::measurementDecoded, &dlg,
                         [record](const Measurement &m) { record->measurementDecoded(m); });
        QObject::connect(&dlg, &CQelvoDlg::statusDecoded, &dlg,
                         [record](const StatusResult &s) { record->statusDecoded(s); });
    }
    if (WireTrace *trace = m_trace.get())
        dlg.m_com.setTap([trace](bool received, const std::uint8_t *bytes, std::int64_t count) {
            trace->bytes(received, bytes, count);
        });
    if (m_trend) {
        // A child of the main window, so that its modal loop does not shut
        // the trend out, and so that it goes when the main window goes.
        auto *trend = new TrendWindow(&dlg);
        QObject::connect(&dlg, &CQelvoDlg::measurementDecoded, trend,
                         [trend](const Measurement &m) { trend->addMeasurement(m); });
        QTimer::singleShot(0, trend, [trend, &dlg] {
            placeBeside(*trend, dlg);
            trend->show();
        });
    }
}
