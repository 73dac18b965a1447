// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/RunRecorders.h"

#include "app/BrokerPublishing.h"
#include "app/CommandLine.h"
#include "app/CQelvoDlg.h"
#include "app/RecordPreview.h"
#include "platform/WindowCentring.h"
#include "session/Logging.h"
#include "session/ReadingsRecord.h"
#include "session/StopSignals.h"
#include "session/WireTrace.h"
#include "ui/TrendFeed.h"
#include "ui/TrendModule.h"
#include "ui/TrendPlacement.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {
// How often a FIFO with no reader yet is tried again.
constexpr int FIFO_RETRY_MS = 100;
} // namespace

RunRecorders::RunRecorders() = default;
RunRecorders::~RunRecorders() = default;

namespace {
// Two outputs on one file would mix their lines, and the trace would
// empty the other: the same device and inode, or, for a file not made
// yet, the same path once its folder's links are resolved.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first{}, second{};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    const auto canonical = [](const QString &path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
    };
    return canonical(a) == canonical(b);
}

// Opens a file that may be a FIFO for a live viewer: until someone reads
// it the tool waits, says so once, and a stop signal ends the wait.
bool openWaitingForReader(const std::function<bool(QString &)> &open, const std::function<bool()> &noReader,
                          const QString &path, QString &error, bool &stopped)
{
    if (open(error))
        return true;
    if (!noReader())
        return false;
    qCInfo(lcRecords).noquote() << QStringLiteral("%1 is a FIFO: waiting for a reader").arg(path);
    StopSignals stops;
    QString reason;
    if (!stops.install(reason))
        qCWarning(lcRecords).noquote() << reason;
    QEventLoop loop;
    QTimer retry;
    bool opened = false;
    QObject::connect(&stops, &StopSignals::raised, &loop, [&] {
        stopped = true;
        loop.quit();
    });
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        error.clear();
        opened = open(error);
        if (opened || !noReader())
            loop.quit();
    });
    retry.start(FIFO_RETRY_MS);
    loop.exec();
    return opened;
}
} // namespace

bool RunRecorders::open(const CommandLineOptions &options, QString &error)
{
    m_stoppedWaiting = false;
    m_journal = std::make_unique<CalibrationJournals>();
    const QList<QPair<QString, QString>> outputs{
        {QStringLiteral("the record"), options.record},
        {QStringLiteral("the trace"), options.trace},
        {QStringLiteral("the calibration journal"), m_journal->path()},
        {QStringLiteral("the simulated calibration journal"), m_journal->simulatedPath()},
    };
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        for (qsizetype j = i + 1; j < outputs.size(); ++j) {
            if (!outputs[i].second.isNull() && !outputs[j].second.isNull()
                && sameFile(outputs[i].second, outputs[j].second)) {
                error = QStringLiteral("%1 and %2 cannot both be %3").arg(outputs[i].first, outputs[j].first,
                                                                          outputs[j].second);
                return false;
            }
        }
    }
    if (!options.record.isNull()) {
        m_record = std::make_unique<ReadingsRecord>(options.record);
        ReadingsRecord *record = m_record.get();
        if (!openWaitingForReader([record](QString &e) { return record->open(e); },
                                  [record] { return record->noReader(); }, options.record, error, m_stoppedWaiting)) {
            if (m_stoppedWaiting)
                return false;
            error = QStringLiteral("cannot write the record %1").arg(error);
            return false;
        }
    }
    if (!options.trace.isNull()) {
        m_trace = std::make_unique<WireTrace>(options.trace);
        WireTrace *trace = m_trace.get();
        if (!openWaitingForReader([trace](QString &e) { return trace->open(e); }, [trace] { return trace->noReader(); },
                                  options.trace, error, m_stoppedWaiting)) {
            if (m_stoppedWaiting)
                return false;
            error = QStringLiteral("cannot write the trace %1").arg(error);
            return false;
        }
    }
    m_trend = options.trend;
    m_broker = BrokerPublishing::fromSettings(options.broker, m_journal->path());
    return true;
}

void RunRecorders::attach(CQelvoDlg &dlg)
{
    if (!m_journal)
        m_journal = std::make_unique<CalibrationJournals>();
    CalibrationJournals *journal = m_journal.get();
    InstrumentSession &session = dlg.session();
    QObject::connect(&session, &InstrumentSession::calibrationSent, &dlg,
                     [journal](const SentCalibration &sent) { journal->frameSent(sent); });
    QObject::connect(&session, &InstrumentSession::calibrationNotSent, &dlg,
                     [journal](const SentCalibration &point) { journal->frameNotSent(point); });
    QObject::connect(&session, &InstrumentSession::statusDecoded, &dlg,
                     [journal](const StatusResult &status) { journal->statusDecoded(status); });
    QObject::connect(&session, &InstrumentSession::measurementDecoded, &dlg,
                     [journal](const Measurement &measurement) { journal->measurementDecoded(measurement); });
    QObject::connect(&session, &InstrumentSession::portChanged, &dlg, [journal] { journal->portChanged(); });
    QObject::connect(&session, &InstrumentSession::portLost, &dlg, [journal] { journal->portLost(); });
    // The rows are written once a step is over and its successor armed,
    // and before the next frame goes out.
    QObject::connect(&session, &InstrumentSession::stepFinished, &dlg, [journal] { journal->flush(); });
    QObject::connect(&session, &InstrumentSession::sendingCalibration, &dlg,
                     [journal] { journal->flushBeforeFrame(); });
    // The close box, Enter and a stop signal all end the window this way.
    QObject::connect(&dlg, &QDialog::finished, &dlg, [journal] { journal->stopped(); });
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
    if (m_broker)
        m_broker->attach(dlg);
    // The trend with --trend, and with Ctrl+T on the main window: a new
    // one where the last was closed, or the one open brought to the front.
    const auto openTrend = [this, &dlg, &session] {
        if (m_trendWindow) {
            m_trendWindow->raise();
            m_trendWindow->activateWindow();
            return;
        }
        // Without its module the tool goes on without the trend, and says
        // so once.
        if (m_trendMissing)
            return;
        // A child of the main window, so that its modal loop does not shut
        // the trend out, and so that it goes when the main window goes.
        QString error;
        TrendFeed *feed = TrendModule::Create(&dlg, error);
        if (!feed) {
            m_trendMissing = true;
            qCWarning(lcRecords).noquote() << QStringLiteral("no trend window: %1").arg(error);
            return;
        }
        QWidget *trend = feed->widget();
        m_trendWindow = trend;
        QObject::connect(&session, &InstrumentSession::measurementDecoded, trend,
                         [feed](const Measurement &m) { feed->addMeasurement(m); });
        // Opened with the main window, both are placed together once the
        // main window is framed; opened later, the trend goes beside it.
        auto *placement = new TrendPlacement(*trend, dlg, dlg.LampsAndBoxesRect());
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
    QObject::connect(&dlg, &CQelvoDlg::printAsked, &dlg,
                     [&dlg, journal] {
                         const MyCom &com = dlg.session().com();
                         RecordPreview::show(dlg, *journal, com.portName(), com.simulated());
                     });
    if (m_trend)
        QTimer::singleShot(0, &dlg, openTrend);
}
