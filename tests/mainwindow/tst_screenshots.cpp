// SPDX-License-Identifier: GPL-3.0-or-later

// The main window as the screen shows it, pixel for pixel, at the moments
// a screenshot can catch: idle, a calibration running, the lamps in both
// blink phases, a partial expose, a text update and a pressed button face;
// and the trend window at fixed readings and times, from its first points
// to a full window and a reading that leaves the axis.
// The references in data/ were taken from the window as it was before the
// paint work was cut down; QELVO_WRITE_SCREENSHOTS=1 writes them anew.
#include "app/CQelvoDlg.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "ui/FaceColour.h"
#include "ui/MyButton.h"
#include "ui/TrendWindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <memory>

class TestScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void moments();
    void trendMoments();

private:
    QImage screen();
    // Compares the screen with data/<name>.png, or writes it there.
    void check(const char *name);
    // The same for the trend window, each picture whole.
    void checkTrend(const TrendWindow &trend, const char *name);
    void decode(const QByteArray &frame, TimerId kind);

    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
    QImage m_idle;
};

void TestScreenshots::initTestCase()
{
    InstallFaceColour();
    // A steady caret: the field's blink would make the pictures depend on
    // the moment they are taken.
    QApplication::setCursorFlashTime(0);
    // The trend's time labels are local times.
    qputenv("TZ", "UTC");
}

void TestScreenshots::init()
{
    m_pty = std::make_unique<PtyPair>();
    PortMap::setDevice(QStringLiteral("COM2"), m_pty->slavePath());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    m_dlg->session().timers().killAll();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    QCoreApplication::processEvents();
}

void TestScreenshots::cleanup()
{
    m_dlg.reset();
    m_boxes.reset();
    m_pty.reset();
    PortMap::clear();
}

QImage TestScreenshots::screen()
{
    // Pending updates first, then the backing store as they left it.
    QCoreApplication::processEvents();
    return m_dlg->windowHandle()->screen()->grabWindow(m_dlg->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

void TestScreenshots::decode(const QByteArray &frame, TimerId kind)
{
    m_dlg->DecodeReply(reinterpret_cast<const std::uint8_t *>(frame.constData()), kind);
}

namespace {
QString referencePath(const QString &name)
{
    return QStringLiteral(QELVO_SCREENSHOT_DIR "/%1.png").arg(name);
}

// Every moment but the first is stored against the idle window: a pixel
// left transparent is the idle one, which keeps the files small.
QImage againstIdle(const QImage &image, const QImage &idle)
{
    QImage delta(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            delta.setPixel(x, y, image.pixel(x, y) == idle.pixel(x, y) ? 0u : image.pixel(x, y) | 0xff000000u);
    return delta;
}

QImage fromIdle(const QImage &delta, const QImage &idle)
{
    QImage image = idle.copy();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(delta.pixel(x, y)))
                image.setPixel(x, y, delta.pixel(x, y));
    return image;
}
} // namespace

namespace {
// Empty where the two are the same, else what differs and where the
// screen was saved.
QString difference(const QImage &actual, const QImage &expected, const char *name)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1: %2 x %3 against %4 x %5")
            .arg(QLatin1String(name))
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    QRect differing;
    int count = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                differing |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    if (!count)
        return QString();
    const QString saved = QDir::temp().filePath(QStringLiteral("qelvo-screenshot-%1.png").arg(QLatin1String(name)));
    actual.save(saved);
    return QStringLiteral("%1: %2 pixels differ within (%3, %4) %5 x %6; the screen is in %7")
        .arg(QLatin1String(name))
        .arg(count)
        .arg(differing.x())
        .arg(differing.y())
        .arg(differing.width())
        .arg(differing.height())
        .arg(saved);
}
} // namespace

void TestScreenshots::check(const char *name)
{
    const QImage actual = screen();
    const bool idle = qstrcmp(name, "idle") == 0;
    const QString path = referencePath(QLatin1String(name));
    if (qEnvironmentVariableIsSet("QELVO_WRITE_SCREENSHOTS")) {
        if (idle)
            m_idle = actual;
        QVERIFY2((idle ? actual : againstIdle(actual, m_idle)).save(path, "PNG", 0), qPrintable(path));
        return;
    }
    if (m_idle.isNull())
        m_idle = QImage(referencePath(QStringLiteral("idle"))).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!m_idle.isNull(), "idle.png");
    const QImage stored = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!stored.isNull(), qPrintable(path));
    QCOMPARE(stored.size(), m_idle.size());
    const QImage expected = idle ? m_idle : fromIdle(stored, m_idle);
    const QString failure = difference(actual, expected, name);
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
}

void TestScreenshots::checkTrend(const TrendWindow &trend, const char *name)
{
    QCoreApplication::processEvents();
    const QImage actual
        = trend.windowHandle()->screen()->grabWindow(trend.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = referencePath(QLatin1String(name));
    if (qEnvironmentVariableIsSet("QELVO_WRITE_SCREENSHOTS")) {
        QVERIFY2(actual.save(path, "PNG", 0), qPrintable(path));
        return;
    }
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!expected.isNull(), qPrintable(path));
    const QString failure = difference(actual, expected, name);
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
}

void TestScreenshots::moments()
{
    check("idle");
    // A paint over part of the logo and the title draws there what a
    // whole paint draws, with no seam at the edge of the region.
    m_dlg->repaint(QRect(100, 20, 120, 40));
    check("idle");

    // Readings, then a status with the flow calibration running at its
    // low point, the temperature and oxygen zeroing running, the preheat on: lamps
    // blink, the others stay green, the running channels' buttons go grey.
    decode(peer::MeasureReply(2093, 1013, 253, 12345, 11876), TIMER_REQ_MEASURE);
    decode(peer::StatusReply(0x11, 0x34, 0x32, 0x03), TIMER_REQ_STATUS);
    m_dlg->repaint();
    check("calibration-painted");
    m_dlg->OnTimer(TIMER_BLINK_A);
    check("calibration-tick-a");
    m_dlg->OnTimer(TIMER_BLINK_B);
    check("calibration-tick-b");

    // An expose over part of the lamp column: what it covers is drawn as
    // a paint draws it, the rest keeps the tick's pictures.
    m_dlg->repaint(QRect(100, 70, 120, 250));
    check("partial-expose");
    m_dlg->OnTimer(TIMER_BLINK_A);
    check("partial-expose-tick-a");

    // New texts, and the calibration over: the lamps turn green at the
    // next tick.
    decode(peer::MeasureReply(1988, 1009, 261, 9876, 9321), TIMER_REQ_MEASURE);
    decode(peer::StatusReply(0x00, 0x00, 0x00, 0x00), TIMER_REQ_STATUS);
    check("calibration-over");
    m_dlg->OnTimer(TIMER_BLINK_B);
    check("calibration-over-tick-b");

    // A pressed face on one button.
    m_dlg->m_btnOxygenCal->m_isUp = 0;
    m_dlg->m_btnOxygenCal->update();
    check("button-pressed");
}

void TestScreenshots::trendMoments()
{
    // Alone and at a fixed size, fed at times of a day long after the one
    // it was made on, so that the first reading moves its time axis there.
    TrendWindow trend;
    trend.setFixedSize(560, 640);
    trend.show();
    QVERIFY(QTest::qWaitForWindowExposed(&trend));
    const QDateTime start(QDate(2040, 6, 1), QTime(10, 0, 7, 250), Qt::UTC);
    constexpr int POLL_MS = 1200;
    int fed = 0;
    const auto feed = [&](int count) {
        for (int i = 0; i < count; ++i, ++fed) {
            Measurement m;
            m.oxygen = {2090 - (fed * 13) % 17, 2};
            m.pressure = {1013 + fed % 5, 1};
            m.temperature = {250 + (fed * 7) % 30, 1};
            m.flowActual = {500 + (fed * 11) % 40, 2};
            m.flowStd = {462 + (fed * 3) % 25, 2};
            trend.addMeasurement(m, start.addMSecs(qint64(fed) * POLL_MS));
            trend.applyPending();
        }
    };
    feed(1);
    checkTrend(trend, "trend-first");
    feed(1);
    checkTrend(trend, "trend-second");
    // Eleven minutes: the window full, its oldest points gone, the time
    // axis moved on by half minutes on the way.
    feed(549);
    checkTrend(trend, "trend-full");
    feed(1);
    checkTrend(trend, "trend-next");
    // Jumps far out of the value axes.
    Measurement m;
    m.oxygen = {500, 2};
    m.pressure = {1500, 1};
    m.temperature = {-400, 1};
    m.flowActual = {2500, 2};
    m.flowStd = {2100, 2};
    trend.addMeasurement(m, start.addMSecs(qint64(fed++) * POLL_MS));
    trend.applyPending();
    checkTrend(trend, "trend-leaves");
    feed(1);
    checkTrend(trend, "trend-back");
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
