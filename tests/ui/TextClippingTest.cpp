// SPDX-License-Identifier: GPL-3.0-or-later

// Every text of both windows, at the longest it gets, shows whole: drawn
// offscreen in the stand-in faces, the ink of each text control stays off
// the control's edges where the text would run on, and the face's height
// fits inside the control. The trend's chart texts show unshortened, and
// no window of the tool (main window, trend, dialog, message boxes) leaves
// the screen's room. Run once per font DPI and scale factor (each its own
// process, as both are fixed when the application starts).
#include "app/CQelvoDlg.h"
#include "platform/WindowCentring.h"
#include "calibration/SubDialog.h"
#include "platform/DialogTemplate.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "support/CalibrationDialogDriver.h"
#include "support/ReplyFrames.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"
#include "ui/TrendPlacement.h"
#include "ui/TrendWindow.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {
// A text control, seen through what it shows and where it may draw it.
struct TextControl
{
    int id = -1;
    QWidget *widget = nullptr;
    QString text;
    std::function<void(const QString &)> setText;
    QRect area;          // where the text may draw, in the widget's pixels
    bool leftAligned = false;
    bool wraps = false;
};

QRect lineEditArea(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins());
}

std::optional<TextControl> textControl(QWidget *widget)
{
    TextControl c;
    c.id = ControlId(widget);
    c.widget = widget;
    c.area = widget->rect();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        widget = combo->lineEdit();
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        c.text = label->text();
        c.setText = [label](const QString &t) { label->setText(t); };
        c.area = label->contentsRect();
        c.leftAligned = label->alignment() & Qt::AlignLeft;
        c.wraps = label->wordWrap();
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        c.widget = edit;
        c.text = edit->text();
        c.setText = [edit](const QString &t) { edit->setText(t); };
        c.area = lineEditArea(edit);
        c.leftAligned = edit->alignment() & Qt::AlignLeft;
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        c.text = group->title();
        c.setText = [group](const QString &t) { group->setTitle(t); };
        c.leftAligned = true;
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        c.text = button->text();
        c.setText = [button](const QString &t) { button->setText(t); };
    } else {
        return std::nullopt;
    }
    if (c.text.isEmpty())
        return std::nullopt;
    return c;
}

// The pixels the text itself puts down: the control drawn with its text
// against the control drawn without it.
QRect inkBounds(const TextControl &c)
{
    const QImage with = c.widget->grab().toImage();
    c.setText(QString());
    const QImage without = c.widget->grab().toImage();
    c.setText(c.text);
    QRect ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    // In the widget's pixels at any scale.
    const qreal ratio = with.devicePixelRatio();
    if (ink.isEmpty() || ratio == 1)
        return ink;
    return QRect(QPoint(int(ink.left() / ratio), int(ink.top() / ratio)),
                 QPoint(int(ink.right() / ratio), int(ink.bottom() / ratio)));
}

// Why the control's text is not shown whole, or nothing. A wrapped text
// runs on downwards, any other to the side it is aligned away from; a
// left-aligned one may start on the edge. A raised digit is set in a cell
// lower than its face on purpose; only its ink counts.
QString clipping(const TextControl &c, bool raised)
{
    const QRect ink = inkBounds(c);
    const QRect area = c.area;
    QStringList faults;
    if (ink.isEmpty())
        faults << QStringLiteral("no ink");
    else if (ink.bottom() >= area.bottom() || (!c.wraps && ink.right() >= area.right())
             || (!c.leftAligned && ink.left() <= area.left()))
        faults << QStringLiteral("ink %1,%2 %3x%4 on the edge of %5,%6 %7x%8")
                      .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                      .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    const QFontMetrics metrics(c.widget->font());
    const int height = c.wraps
        ? metrics.boundingRect(QRect(0, 0, area.width(), 1 << 20), Qt::TextWordWrap, c.text).height()
        : metrics.height();
    if (height > area.height() && !raised)
        faults << QStringLiteral("face %1 px high in %2").arg(height).arg(area.height());
    if (faults.isEmpty())
        return {};
    return QStringLiteral("%1 \"%2\": %3").arg(c.id).arg(c.text, faults.join(QStringLiteral("; ")));
}

// The controls of the tool's own windows carry ids; a message box's do not.
QStringList clippedTexts(const QWidget *window, const QList<int> &raised = {}, bool everyControl = false)
{
    QStringList faults;
    const QList<QWidget *> children = everyControl
        ? window->findChildren<QWidget *>()
        : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if ((!everyControl && ControlId(child) == -1) || !child->isVisibleTo(window))
            continue;
        if (const std::optional<TextControl> c = textControl(child)) {
            const QString fault = clipping(*c, raised.contains(c->id));
            if (!fault.isEmpty())
                faults << fault;
        }
    }
    return faults;
}
// The window's frame where it leaves its screen's room, or nothing.
QString outside(const QWidget *window)
{
    const QRect room = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (room.contains(frame))
        return {};
    return QStringLiteral("\"%1\" at %2,%3 %4x%5 leaves %6x%7")
        .arg(window->windowTitle()).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
        .arg(room.width()).arg(room.height());
}

// Every text of the trend's charts as drawn: shortened ones end in an
// ellipsis.
QStringList chartTexts(const TrendWindow &trend)
{
    QStringList texts;
    for (const QChartView *view : trend.findChildren<QChartView *>()) {
        for (const QGraphicsItem *item : view->scene()->items()) {
            const auto *text = dynamic_cast<const QGraphicsTextItem *>(item);
            if (text && text->isVisible() && !text->toPlainText().isEmpty())
                texts << text->toPlainText();
        }
    }
    return texts;
}

// The message boxes of the tool, with real boxes: each looked at as it
// shows and closed.
class BoxWatch : public QObject
{
public:
    BoxWatch()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            ++seen;
            box->layout()->activate();
            faults << clippedTexts(box, {}, true);
            if (const QString out = outside(box); !out.isEmpty())
                faults << out;
            box->done(QMessageBox::Ok);
        });
        m_timer.start();
    }
    int seen = 0;
    QStringList faults;

private:
    QTimer m_timer;
};
} // namespace

class TextClippingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textsShowWhole_data();
    void textsShowWhole();
    void trendShowsWhole_data();
    void trendShowsWhole();
    void boxesShowWhole();
    void lampsBesideCaptions();
};

void TextClippingTest::initTestCase()
{
    InstallFontSubstitutes();
}

void TextClippingTest::textsShowWhole_data()
{
    QTest::addColumn<int>("button");                // 0: the main window itself
    QTest::addColumn<bool>("lowPoint");             // the channel's flag when it is pressed
    QTest::addColumn<QList<QByteArray>>("replies"); // decoded by the main window first
    QTest::addColumn<bool>("refused");              // OK pressed on empty entries

    using peer::MeasureReply;
    using peer::StatusReply;
    using Replies = QList<QByteArray>;
    using peer::MeasureReply;
    using peer::StatusReply;
    QTest::newRow("main window at start") << 0 << false << Replies{} << false;
    QTest::newRow("sensors abnormal, first points and zeroing running, largest readings")
        << 0 << false
        << Replies{StatusReply(0x1F, 0x33, 0x33, 0x03), MeasureReply(0xFFFF, 0xFFFF, 0x7FFF, 0xFFFF, 0xFFFF)}
        << false;
    QTest::newRow("second points awaited, zeroing failed, other readings")
        << 0 << false
        << Replies{StatusReply(0x0E, 0x11, 0x21, 0x01), MeasureReply(0x03E7, 0x8000, 0xFFFB, 0x03E7, 0x03E7)}
        << false;
    QTest::newRow("second points running, zeroing done") << 0 << false << Replies{StatusReply(0x01, 0xCC, 0x1C, 0x0C)}
                                                         << false;
    QTest::newRow("calibrations done") << 0 << false << Replies{StatusReply(0x00, 0x44, 0x04, 0x04)} << false;
    QTest::newRow("calibrations failed") << 0 << false << Replies{StatusReply(0x00, 0x88, 0x08, 0x08)} << false;

    const std::pair<int, const char *> buttons[] = {
        {1009, "flow"}, {1010, "oxygen"}, {1012, "temperature"}, {1013, "pressure"}};
    for (const auto &[button, name] : buttons) {
        QTest::addRow("%s, first point", name) << button << (button == 1012) << Replies{} << false;
        QTest::addRow("%s, second point", name) << button << (button != 1012) << Replies{} << false;
    }
    QTest::newRow("zeroing") << 1011 << false << Replies{} << false;
    QTest::newRow("flow entry refused") << 1009 << false << Replies{} << true;
}

void TextClippingTest::textsShowWhole()
{
    QFETCH(int, button);
    QFETCH(bool, lowPoint);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, refused);

    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    dlg.OnInitDialog();
    dlg.session().timers().killAll();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    for (const QByteArray &reply : replies) {
        const TimerId kind = reply.at(1) == char(0x86) ? TIMER_REQ_MEASURE : TIMER_REQ_STATUS;
        dlg.DecodeReply(reinterpret_cast<const std::uint8_t *>(reply.constData()), kind);
    }

    if (button == 0) {
        QStringList faults = clippedTexts(&dlg);
        if (const QString out = outside(&dlg); !out.isEmpty())
            faults << out;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        PortMap::clear();
        return;
    }

    dlg.m_lowPointNext.fill(lowPoint ? 1 : 0);
    QStringList faults;
    bool seen = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *sub = qobject_cast<SubDialog *>(QApplication::activeModalWidget());
        if (!sub || !sub->isVisible())
            return;
        watch.stop();
        seen = true;
        if (refused)
            QTest::mouseClick(sub->m_okButton, Qt::LeftButton);
        faults = clippedTexts(sub, {1031});
        if (const QString out = outside(sub); !out.isEmpty())
            faults << out;
        sub->done(IDCANCEL);
    });
    watch.start();
    QTest::mouseClick(dlg.GetDlgItem(button), Qt::LeftButton);
    PortMap::clear();
    QVERIFY2(seen, "no calibration dialog came up");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

// The trend beside the main window, as --trend opens it or as Ctrl+T does
// later, with the widest readings there are: every axis label, unit and
// caption drawn whole, both windows inside the screen's room, and, where
// QELVO_TREND_HIDES_NOTHING says the room allows it, no lamp and no box
// of the main window under the trend.
void TextClippingTest::trendShowsWhole_data()
{
    QTest::addColumn<bool>("later");
    QTest::newRow("opened with the window") << false;
    QTest::newRow("opened later") << true;
}

void TextClippingTest::trendShowsWhole()
{
    QFETCH(bool, later);

    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    dlg.OnInitDialog();
    dlg.session().timers().killAll();
    // As the tool does: opened with the window, the pair is placed once the
    // main window has its frame; later, beside the main window centred.
    auto *trend = new TrendWindow(&dlg);
    TrendPlacement placement(*trend, dlg, dlg.LampsAndBoxesRect());
    if (!later)
        dlg.centring().setPlacement([&placement] { placement.arrange(); });
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_VERIFY(dlg.centring().placed());
    if (later)
        placement.show();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    const QDateTime start = QDateTime::currentDateTime();
    const QByteArray low = peer::MeasureReply(0x0000, 0x0000, 0x8000, 0x0000, 0x0000);
    const QByteArray high = peer::MeasureReply(0xFFFF, 0xFFFF, 0x7FFF, 0xFFFF, 0xFFFF);
    for (int i = 0; i < 20; ++i) {
        const QByteArray &reply = i % 2 ? high : low;
        trend->addMeasurement(ReadMeasurement(reinterpret_cast<const std::uint8_t *>(reply.constData())),
                              start.addSecs(i * 30));
    }
    trend->applyPending();
    // Once the placement has settled (its poll ends), the charts lay out
    // anew at the trend's last size.
    const QTimer *settling = placement.findChild<QTimer *>();
    QVERIFY(settling);
    QTRY_VERIFY_WITH_TIMEOUT(!settling->isActive(), 5000);

    const auto faultsNow = [&] {
        QStringList faults;
        const QStringList texts = chartTexts(*trend);
        for (const QString &text : texts) {
            if (text.contains(QChar(0x2026)) || text.contains(QStringLiteral("...")))
                faults << QStringLiteral("shortened: \"%1\"").arg(text);
        }
        for (const ReadingInfo &info : READING_TABLE) {
            for (const char *whole : {info.unit, info.caption}) {
                if (!texts.contains(QString::fromUtf8(whole)))
                    faults << QStringLiteral("not drawn whole: \"%1\"").arg(QString::fromUtf8(whole));
            }
        }
        // A main window taller than the room (144 dpi on a 768-high screen)
        // cannot be inside it; the trend beside it still must.
        const QSize room = dlg.screen()->availableGeometry().size();
        const bool mainFits
            = dlg.frameGeometry().width() <= room.width() && dlg.frameGeometry().height() <= room.height();
        for (const QWidget *window : {static_cast<QWidget *>(&dlg), static_cast<QWidget *>(trend)}) {
            if (window == &dlg && !mainFits)
                continue;
            if (const QString out = outside(window); !out.isEmpty())
                faults << out;
        }
        if (qEnvironmentVariableIntValue("QELVO_TREND_HIDES_NOTHING")) {
            QList<const QWidget *> shown;
            for (int channel = 0; channel < CHANNEL_COUNT; ++channel)
                shown << dlg.lampMarker(channel);
            for (const QWidget *child : dlg.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (qobject_cast<const QLineEdit *>(child) || qobject_cast<const QComboBox *>(child))
                    shown << child;
            }
            const QRect over = trend->frameGeometry();
            for (const QWidget *widget : shown) {
                const QRect at(widget->mapToGlobal(QPoint(0, 0)), widget->size());
                if (at.intersects(over))
                    faults << QStringLiteral("the trend at %1,%2 %3x%4 covers %5 at %6,%7")
                                  .arg(over.x()).arg(over.y()).arg(over.width()).arg(over.height())
                                  .arg(ControlId(widget)).arg(at.x()).arg(at.y());
            }
        }
        return faults;
    };
    QStringList faults;
    const bool whole = QTest::qWaitFor([&] { return (faults = faultsNow()).isEmpty(); }, 2000);
    PortMap::clear();
    QVERIFY2(whole, qPrintable(faults.join(QStringLiteral("\n"))));
}

// Every box the tool shows, as it shows: the port and handshake boxes of
// the main window, the number and range boxes of the dialog.
void TextClippingTest::boxesShowWhole()
{
    BoxWatch watch;
    PortMap::setDevice(QStringLiteral("COM2"), QStringLiteral("/nonexistent/qelvo-clipping"));
    {
        CQelvoDlg lost;
        lost.OnInitDialog();
        lost.session().timers().killAll();
    }
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    CQelvoDlg dlg;
    dlg.OnInitDialog();
    dlg.session().timers().killAll();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ShowMessageBox(&dlg, QStringLiteral("通讯失败！"), QStringLiteral("提示"), MessageIcon::Information);
    const bool driven = PressAndDrive(qobject_cast<QAbstractButton *>(dlg.GetDlgItem(1010)), [&](SubDialog &sub) {
        sub.m_entryBox->setText(QStringLiteral("abc"));
        QTest::mouseClick(sub.m_okButton, Qt::LeftButton);
        sub.m_entryBox->setText(QStringLiteral("5000"));
        QTest::mouseClick(sub.m_okButton, Qt::LeftButton);
    });
    PortMap::clear();
    QVERIFY(driven);
    QCOMPARE(watch.seen, 4);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(QStringLiteral("\n"))));
}

// The lamps are painted where the window says, not laid out as controls:
// at every DPI each must still sit just right of its caption, level with
// it, and show its picture there.
void TextClippingTest::lampsBesideCaptions()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    dlg.OnInitDialog();
    dlg.session().timers().killAll();
    dlg.m_lampState.fill(LAMP_GREEN);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QImage window = dlg.grab().toImage();
    const qreal ratio = window.devicePixelRatio();
    const QColor face = dlg.palette().color(QPalette::Window);
    QStringList faults;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const QRect caption = dlg.GetDlgItem(1041 + channel)->geometry();
        const QRect lamp = dlg.LampRect(channel);
        if (lamp.center().y() < caption.top() || lamp.center().y() > caption.bottom() || lamp.left() <= caption.right()
            || lamp.left() > caption.right() + lamp.width())
            faults << QStringLiteral("lamp %1 at %2,%3 %4x%5 beside caption %6,%7 %8x%9")
                          .arg(channel).arg(lamp.x()).arg(lamp.y()).arg(lamp.width()).arg(lamp.height())
                          .arg(caption.x()).arg(caption.y()).arg(caption.width()).arg(caption.height());
        const QPoint middle(int(lamp.center().x() * ratio), int(lamp.center().y() * ratio));
        if (window.pixelColor(middle) == face)
            faults << QStringLiteral("lamp %1 not drawn").arg(channel);
    }
    PortMap::clear();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

QTEST_MAIN(TextClippingTest)
#include "TextClippingTest.moc"
