// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's look: fonts and colours by control id, the picture
// geometry, and the lamp column with its two-phase blink.
#include "app/CQelvoDlg.h"
#include "platform/DialogTemplate.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/ReplyFrames.h"
#include "ui/FaceColour.h"
#include "ui/MainWindowColours.h"

#include <QAccessible>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <map>
#include <memory>

namespace {
enum class Shade { Background, Green, Red, Yellow, Other };

Shade shadeOf(QColor c, QColor background)
{
    if (c == background)
        return Shade::Background;
    const int r = c.red(), g = c.green(), b = c.blue();
    if (g > 120 && r < g / 2 && b < g / 2)
        return Shade::Green;
    if (r > 150 && g < r / 2 && b < r / 2)
        return Shade::Red;
    if (r > 150 && g > 120 && b < qMin(r, g) / 2)
        return Shade::Yellow;
    return Shade::Other;
}

const char *name(Shade s)
{
    static const char *names[] = {"background", "green", "red", "yellow", "other"};
    return names[int(s)];
}

// Records the region of every paint the window itself receives.
class PaintSpy : public QObject
{
public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fontsById_data();
    void fontsById();
    void coloursById_data();
    void coloursById();
    void pictureGeometry();
    void lampsThroughPaintAndTicks_data();
    void lampsThroughPaintAndTicks();
    void tickRepaintsOnlyChangingLamps();
    void boxUpdatesPaintTheBoxAlone();
    void boxRepaintLeavesEverySibling_data();
    void boxRepaintLeavesEverySibling();
    void maskedCaptionShowsANewTextWhole();
    void portChangeStopsTheBlink();
    void oneFaceColour();
    void portsAsTheCommandLineTakesThem();
    void oldReadingsDimmed();
    void screenReadersHearEachReading_data();
    void screenReadersHearEachReading();

private:
    void decode(const QByteArray &reply);
    // What the screen shows at the middle of lamp i.
    Shade lampShade(int channel);
    QImage screen();

    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<CQelvoDlg> m_dlg;
};

void TestMainWindow::initTestCase()
{
    InstallFaceColour();
}

void TestMainWindow::init()
{
    m_pty = std::make_unique<PtyPair>();
    PortMap::setDevice(QStringLiteral("COM2"), m_pty->slavePath());
    m_boxes = std::make_unique<MessageBoxRecorder>();
    m_dlg = std::make_unique<CQelvoDlg>();
    m_dlg->OnInitDialog();
    m_dlg->session().timers().killAll();
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
}

void TestMainWindow::cleanup()
{
    m_dlg.reset();
    m_boxes.reset();
    m_pty.reset();
    PortMap::clear();
}

QImage TestMainWindow::screen()
{
    // The window's backing store, as the last paints left it.
    return m_dlg->windowHandle()->screen()->grabWindow(m_dlg->winId()).toImage();
}

Shade TestMainWindow::lampShade(int channel)
{
    const QRect cell = m_dlg->LampRect(channel);
    const QImage image = screen();
    const qreal ratio = image.devicePixelRatio();
    const QPoint centre = cell.center() * ratio;
    return shadeOf(image.pixelColor(centre), m_dlg->m_brushBkgnd.color());
}

void TestMainWindow::fontsById_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");

    QTest::newRow("title") << QList<int>{1027} << QStringLiteral("隶书") << 32.0;
    QTest::newRow("captions and labels")
        << QList<int>{1028, 1029, 1030, 1031, 1032, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044,
                      1045, 1046, 1047, 1048, 1049, 1050, 1051}
        << QStringLiteral("宋体") << 12.0;
    QTest::newRow("buttons") << QList<int>{1009, 1010, 1011, 1012, 1013} << QStringLiteral("宋体") << 12.0;
    QTest::newRow("value and state boxes")
        << QList<int>{1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018, 1021, 1023, 1024, 1025, 1026}
        << QStringLiteral("宋体") << 20.0;
    QTest::newRow("units, superscripts and selector keep the template font")
        << QList<int>{1033, 1034, 1035, 1036, 1054, 1055, 1022} << QStringLiteral("Times New Roman") << 9.0;
}

void TestMainWindow::fontsById()
{
    QFETCH(QList<int>, ids);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    for (int id : ids) {
        QWidget *control = m_dlg->GetDlgItem(id);
        QVERIFY2(control, qPrintable(QString::number(id)));
        QCOMPARE(control->font().family(), family);
        QCOMPARE(control->font().pointSizeF(), points);
    }
}

void TestMainWindow::coloursById_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background"); // invalid: the default look

    QTest::newRow("value boxes yellow on black")
        << QList<int>{1005, 1008, 1014, 1018, 1021, 1023, 1026} << QColor(255, 255, 0) << QColor(Qt::black);
    QTest::newRow("labels blue") << QList<int>{1027, 1033, 1037, 1041, 1050, 1054, 1055} << QColor(0, 0, 255)
                                 << QColor();
}

void TestMainWindow::coloursById()
{
    QFETCH(QList<int>, ids);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    for (int id : ids) {
        QWidget *control = m_dlg->GetDlgItem(id);
        QVERIFY2(control, qPrintable(QString::number(id)));
        const QPalette palette = control->palette();
        const QPalette::ColorRole role = qobject_cast<QLineEdit *>(control) ? QPalette::Text : QPalette::WindowText;
        QCOMPARE(palette.color(role), text);
        if (background.isValid())
            QCOMPARE(palette.color(QPalette::Base), background);
        else
            QVERIFY(!control->autoFillBackground());
    }
    // The buttons and the selector keep the default colours.
    const QPalette standard = QApplication::palette(m_dlg->GetDlgItem(1009));
    QCOMPARE(m_dlg->GetDlgItem(1009)->palette().color(QPalette::ButtonText), standard.color(QPalette::ButtonText));
}

void TestMainWindow::pictureGeometry()
{
    // The shipped pictures give these sizes.
    QCOMPARE(m_dlg->m_imgLogo.size(), QSize(478, 201));
    QCOMPARE(m_dlg->m_imgLampGreen.size(), QSize(96, 95));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(m_dlg->LampRect(i), QRect(140, 277 + 41 * i, 38, 38));

    // Logo 143 x 60 at 80, 8; its last two rows lie outside the clear
    // rectangle but inside the picture's.
    const QImage image = screen();
    const qreal ratio = image.devicePixelRatio();
    const QColor background = m_dlg->m_brushBkgnd.color();
    auto paintedIn = [&](QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(QPoint(x, y) * ratio) != background)
                    return true;
        return false;
    };
    QVERIFY(paintedIn(QRect(80, 8, 143, 60)));
    for (int x : {40, 250, 520})
        QVERIFY2(paintedIn(QRect(x, 200, 60, 60)), qPrintable(QString::number(x)));
}

void TestMainWindow::lampsThroughPaintAndTicks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("afterPaint");
    QTest::addColumn<int>("afterTickA");
    QTest::addColumn<int>("afterTickB");

    QTest::newRow("green") << LAMP_GREEN << int(Shade::Green) << int(Shade::Green) << int(Shade::Green);
    QTest::newRow("blink") << LAMP_BLINK << int(Shade::Background) << int(Shade::Red) << int(Shade::Yellow);
    QTest::newRow("4") << 4 << int(Shade::Background) << int(Shade::Background) << int(Shade::Background);
    QTest::newRow("-1") << -1 << int(Shade::Background) << int(Shade::Background) << int(Shade::Background);
}

void TestMainWindow::lampsThroughPaintAndTicks()
{
    QFETCH(int, state);
    QFETCH(int, afterPaint);
    QFETCH(int, afterTickA);
    QFETCH(int, afterTickB);

    // Lamp 2 carries the state under test; its neighbours stay green.
    m_dlg->m_lampState[CH_OXYGEN] = state;
    m_dlg->repaint();
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade(afterPaint)));
    QCOMPARE(name(lampShade(CH_FLOW)), name(Shade::Green));

    m_dlg->OnTimer(TIMER_BLINK_A);
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade(afterTickA)));
    QCOMPARE(name(lampShade(CH_TEMPERATURE)), name(Shade::Green));
    QCOMPARE(m_dlg->m_blinkTimer, TIMER_BLINK_B);
    QVERIFY(m_dlg->timers().isArmed(TIMER_BLINK_B));
    QVERIFY(!m_dlg->timers().isArmed(TIMER_BLINK_A));
    QCOMPARE(m_dlg->timers().interval(TIMER_BLINK_B), 1000);

    m_dlg->OnTimer(TIMER_BLINK_B);
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade(afterTickB)));
    QCOMPARE(m_dlg->m_blinkTimer, TIMER_BLINK_A);
    QVERIFY(m_dlg->timers().isArmed(TIMER_BLINK_A));
    QVERIFY(!m_dlg->timers().isArmed(TIMER_BLINK_B));

    // A paint after a tick empties a blinking lamp until the next tick.
    m_dlg->repaint();
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade(afterPaint)));
}

void TestMainWindow::tickRepaintsOnlyChangingLamps()
{
    PaintSpy spy;
    m_dlg->installEventFilter(&spy);
    // What the window is asked to paint for one tick.
    auto tick = [&](TimerId id) {
        spy.regions.clear();
        m_dlg->OnTimer(id);
        return spy.regions.isEmpty() ? QRegion() : spy.regions.first();
    };
    const QRegion oxygen(m_dlg->LampRect(CH_OXYGEN));

    // Every lamp steady and shown: a tick paints nothing at all.
    QCOMPARE(tick(TIMER_BLINK_A), QRegion());
    QCOMPARE(tick(TIMER_BLINK_B), QRegion());

    // One lamp blinking: its cell at every tick, and no other.
    m_dlg->m_lampState[CH_OXYGEN] = LAMP_BLINK;
    QCOMPARE(tick(TIMER_BLINK_A), oxygen);
    QCOMPARE(tick(TIMER_BLINK_B), oxygen);
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade::Yellow));

    // Steady again: the next tick puts the green back, the one after has
    // nothing to do.
    m_dlg->m_lampState[CH_OXYGEN] = LAMP_GREEN;
    QCOMPARE(tick(TIMER_BLINK_A), oxygen);
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade::Green));
    QCOMPARE(tick(TIMER_BLINK_B), QRegion());

    // A lamp that goes out is cleared at the next tick.
    m_dlg->m_lampState[CH_OXYGEN] = 4;
    QCOMPARE(tick(TIMER_BLINK_A), oxygen);
    QCOMPARE(name(lampShade(CH_OXYGEN)), name(Shade::Background));

    // An expose over half a cell leaves it unknown: the next tick paints
    // it whole.
    m_dlg->m_lampState[CH_OXYGEN] = LAMP_GREEN;
    const QRect flow = m_dlg->LampRect(CH_FLOW);
    m_dlg->repaint(flow.adjusted(0, 0, 0, -flow.height() / 2));
    m_dlg->repaint(oxygen.boundingRect());
    QCOMPARE(tick(TIMER_BLINK_B), QRegion(flow));
    m_dlg->removeEventFilter(&spy);
}

// The selector lists the ports qelvo-cli takes, and starts where it does.
void TestMainWindow::portsAsTheCommandLineTakesThem()
{
    auto *combo = qobject_cast<QComboBox *>(m_dlg->GetDlgItem(1022));
    QVERIFY(combo);
    QStringList names;
    for (int index = 0; index < PortMap::SELECTOR_PORTS; ++index)
        names << PortMap::portName(index);
    QStringList listed;
    for (int index = 0; index < combo->count(); ++index)
        listed << combo->itemText(index);
    QCOMPARE(listed, names);
    QCOMPARE(combo->currentIndex(), PortMap::START_PORT);
    for (int index = 0; index < combo->count(); ++index)
        QCOMPARE(PortMap::selectorIndex(combo->itemText(index).toLower()), index);
}

// A new text and the caret's blink repaint the box they are in, and
// neither the window nor the port selector under it.
void TestMainWindow::boxUpdatesPaintTheBoxAlone()
{
    QLineEdit *value = qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(1021));
    auto *combo = qobject_cast<QComboBox *>(m_dlg->GetDlgItem(1022));
    QVERIFY(value && combo && combo->lineEdit());
    QApplication::setActiveWindow(m_dlg.get());
    combo->setFocus();
    QCoreApplication::processEvents();

    PaintSpy window, selector, field, box;
    m_dlg->installEventFilter(&window);
    combo->installEventFilter(&selector);
    combo->lineEdit()->installEventFilter(&field);
    value->installEventFilter(&box);

    value->setText(QStringLiteral("98.76"));
    QTRY_COMPARE(box.regions.size(), 1);
    QCOMPARE(box.regions.first(), QRegion(value->rect()));
    // Two blinks of the caret: the field repaints the caret's strip only.
    QTRY_VERIFY_WITH_TIMEOUT(field.regions.size() >= 2, 3000);
    for (const QRegion &region : field.regions)
        QVERIFY(region.boundingRect().width() < combo->lineEdit()->width() / 2);
    QCOMPARE(window.regions.size(), 0);
    QCOMPARE(selector.regions.size(), 0);
}

void TestMainWindow::boxRepaintLeavesEverySibling_data()
{
    QTest::addColumn<int>("id");
    for (int id : {1021, 1023, 1024, 1025, 1026, 1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018})
        QTest::addRow("%d", id) << id;
}

// The panel frames and the captions that the template stacks over some
// boxes do not repaint with them: a box's repaint is the box alone.
void TestMainWindow::boxRepaintLeavesEverySibling()
{
    QFETCH(int, id);
    QWidget *box = m_dlg->GetDlgItem(id);
    QVERIFY(box);
    QCoreApplication::processEvents();
    PaintSpy own;
    box->installEventFilter(&own);
    std::map<QWidget *, std::unique_ptr<PaintSpy>> others;
    const QList<QWidget *> children = m_dlg->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *other : children + QList<QWidget *>{m_dlg.get()}) {
        if (other == box)
            continue;
        auto &spy = others[other];
        spy = std::make_unique<PaintSpy>();
        other->installEventFilter(spy.get());
    }
    box->update();
    QTRY_COMPARE(own.regions.size(), 1);
    QCoreApplication::processEvents();
    for (const auto &[other, spy] : others)
        QVERIFY2(spy->regions.isEmpty(), qPrintable(QStringLiteral("control %1 (%2) repainted")
                                                        .arg(ControlId(other))
                                                        .arg(QLatin1String(other->metaObject()->className()))));
}

// A caption masked to its text and given a longer one later shows all of
// it, as it would unmasked.
void TestMainWindow::maskedCaptionShowsANewTextWhole()
{
    auto *caption = qobject_cast<QLabel *>(m_dlg->GetDlgItem(1047));
    QVERIFY(caption);
    QCoreApplication::processEvents();
    QVERIFY(!caption->mask().isEmpty());
    SetControlText(caption, QStringLiteral("流量流量流量"));
    m_dlg->repaint();
    const QImage masked = screen().copy(caption->geometry());
    caption->clearMask();
    m_dlg->repaint();
    QCOMPARE(masked, screen().copy(caption->geometry()));
}

void TestMainWindow::portChangeStopsTheBlink()
{
    m_dlg->m_lampState[CH_PRESSURE] = LAMP_BLINK;
    m_dlg->OnTimer(TIMER_BLINK_A);
    QCOMPARE(name(lampShade(CH_PRESSURE)), name(Shade::Red));
    m_dlg->OnPortSelChange();
    QVERIFY(!m_dlg->timers().isArmed(TIMER_BLINK_A));
    QVERIFY(!m_dlg->timers().isArmed(TIMER_BLINK_B));
    QVERIFY(m_dlg->session().timers().isArmed(TIMER_HANDSHAKE));
}

// The window, the cleared picture cells and the buttons' fringe are one
// colour, the application's face.
void TestMainWindow::oneFaceColour()
{
    QCOMPARE(m_dlg->m_brushBkgnd.color(), QColor(236, 233, 216));
    const QImage image = screen();
    const qreal ratio = image.devicePixelRatio();
    const std::pair<const char *, QPoint> places[] = {
        {"window", QPoint(4, 4)},
        {"lamp cell", m_dlg->LampRect(0).topLeft()},
        {"button fringe", m_dlg->GetDlgItem(1009)->geometry().topLeft()},
    };
    for (const auto &[name, at] : places)
        QVERIFY2(image.pixelColor(at * ratio) == QColor(236, 233, 216), name);
}

void TestMainWindow::decode(const QByteArray &reply)
{
    const TimerId kind = reply.at(1) == char(0x86) ? TIMER_REQ_MEASURE : TIMER_REQ_STATUS;
    m_dlg->DecodeReply(reinterpret_cast<const std::uint8_t *>(reply.constData()), kind);
}

namespace {
// How many pixels of a value box are drawn in the live yellow and in the
// dimmed one; the text's strokes have cores of its full colour.
std::pair<int, int> textColours(QWidget *box)
{
    const QImage image = box->grab().toImage();
    int live = 0, dimmed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            live += c == QColor(255, 255, 0);
            dimmed += c == StaleValueColour();
        }
    return {live, dimmed};
}
} // namespace

// A reply decoded lately shows in the live colour; a lost port, a port
// change and three seconds without a reply dim every value box, its
// text unchanged, until the next reply.
void TestMainWindow::oldReadingsDimmed()
{
    const QList<int> boxes{1021, 1023, 1024, 1025, 1026, 1005, 1006, 1007, 1008, 1014, 1015, 1016, 1017, 1018};
    const auto shown = [&](bool dim) {
        for (int id : boxes) {
            const auto [live, dimmed] = textColours(m_dlg->GetDlgItem(id));
            if ((dim ? dimmed : live) == 0 || (dim ? live : dimmed) != 0) {
                qWarning("box %d: %d live, %d dimmed pixels", id, live, dimmed);
                return false;
            }
        }
        return true;
    };
    const auto texts = [&] {
        QStringList t;
        for (int id : boxes)
            t << qobject_cast<QLineEdit *>(m_dlg->GetDlgItem(id))->text();
        return t;
    };
    const QByteArray measure = peer::MeasureReply(2090, 1013, 250, 500, 480);
    const QByteArray status = peer::StatusReply(0x1F, 0x33, 0x33, 0x03);
    decode(status);
    decode(measure);
    QVERIFY(shown(false));
    const QStringList live = texts();

    Q_EMIT m_dlg->session().portLost(QStringLiteral("COM2"), m_pty->slavePath(), QStringLiteral("gone"));
    QVERIFY(m_dlg->readingsStale());
    QVERIFY(shown(true));
    QCOMPARE(texts(), live);
    QElapsedTimer sinceTheLast;
    sinceTheLast.start();
    decode(measure);
    QVERIFY(shown(false));

    // Nothing more decoded: dimmed once the time is up, and not before
    // (a timer may fire a little early).
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->readingsStale(), 2 * CQelvoDlg::STALE_MS);
    QVERIFY2(sinceTheLast.elapsed() >= CQelvoDlg::STALE_MS * 9 / 10,
             qPrintable(QStringLiteral("dimmed after %1 ms").arg(sinceTheLast.elapsed())));
    QVERIFY(shown(true));
    QCOMPARE(texts(), live);
    decode(status);
    QVERIFY(shown(false));

    m_dlg->OnPortSelChange();
    QVERIFY(shown(true));
}

void TestMainWindow::screenReadersHearEachReading_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("id"); // 0 and below: lamp -id
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");

    // Sensors abnormal, the calibrations at their first points, zeroing.
    const QByteArray running = peer::StatusReply(0x1F, 0x33, 0x33, 0x03);
    const QByteArray done = peer::StatusReply(0x00, 0x44, 0x04, 0x04);
    QTest::newRow("pressure") << running << 1024 << QStringLiteral("压力") << QStringLiteral("kPa")
                              << QStringLiteral("101.3");
    QTest::newRow("oxygen") << running << 1026 << QStringLiteral("氧气浓度") << QStringLiteral("%")
                            << QStringLiteral("20.90");
    QTest::newRow("temperature") << running << 1025 << QStringLiteral("温度") << QStringLiteral("℃")
                                 << QStringLiteral("25.0");
    QTest::newRow("actual flow") << running << 1021 << QStringLiteral("非标准状态流量") << QStringLiteral("m³/min")
                                 << QStringLiteral(" 5.00");
    QTest::newRow("flow state") << running << 1005 << QStringLiteral("流量状态") << QString()
                                << QStringLiteral("低量程");
    QTest::newRow("pressure calibration") << running << 1018 << QStringLiteral("压力标定") << QString()
                                          << QStringLiteral("正在高点标定");
    QTest::newRow("pressure calibration done") << done << 1018 << QStringLiteral("压力标定") << QString()
                                               << QStringLiteral("标定成功");
    QTest::newRow("pressure lamp blinking") << running << -CH_PRESSURE << QStringLiteral("压力标定中") << QString()
                                            << QStringLiteral("红黄交替，闪烁");
    QTest::newRow("pressure lamp steady") << done << -CH_PRESSURE << QStringLiteral("压力标定中") << QString()
                                          << QStringLiteral("绿色，常亮");
}

namespace {
// The window's child a screen reader finds for a control or a lamp.
QAccessibleInterface *accessibleChild(CQelvoDlg &dlg, int id)
{
    const QObject *wanted = id > 0 ? static_cast<QObject *>(dlg.GetDlgItem(id)) : dlg.lampMarker(-id);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&dlg);
    for (int i = 0; window && i < window->childCount(); ++i) {
        QAccessibleInterface *child = window->child(i);
        if (child && child->object() == wanted)
            return child;
    }
    return nullptr;
}

QString spokenText(QAccessibleInterface *item)
{
    QAccessibleTextInterface *text = item->textInterface();
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text interface)");
}
} // namespace

// Through Qt's accessibility interface, as a screen reader asks: the text
// of each box and lamp by its text interface, its caption as its name and
// its unit as its description; a lamp is animated while it blinks.
void TestMainWindow::screenReadersHearEachReading()
{
    QFETCH(QByteArray, status);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, text);

    decode(status);
    decode(peer::MeasureReply(2090, 1013, 250, 500, 480));

    QAccessibleInterface *found = accessibleChild(*m_dlg, id);
    QVERIFY(found);
    QCOMPARE(found->text(QAccessible::Name), name);
    QCOMPARE(found->text(QAccessible::Description), description);
    QCOMPARE(spokenText(found), text);
    QVERIFY(found->state().readOnly);
    QVERIFY(!found->valueInterface());
    if (id <= 0)
        QCOMPARE(bool(found->state().animated), text.contains(QStringLiteral("闪烁")));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
