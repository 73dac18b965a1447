// SPDX-License-Identifier: GPL-3.0-or-later

// The skinned button: its two flags under press, drag-out, hover ticks and
// leave messages, and what it paints.
#include "session/WindowTimers.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QColor FILL(236, 233, 216);
const QColor RAISED(231, 224, 185);
const QColor PRESSED(209, 202, 163);

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Pixels of the caption: plainly blue.
QRect captionBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 120 && c.green() < 120)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

class MyButtonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsRaisedWithItsFaces();
    void paint_data();
    void paint();
    void pressAndReleaseOver();
    void dragOutHoldsPressedFaceUntilRedraw();
    void doubleClickSecondPressKeepsFlag();
    void hoverTimerStartsOnceAndStops();
    void tickEdges_data();
    void tickEdges();
    void realTimerPostsLeave();
    void leaveFromElsewhere();
    void leaveEventWherePointerCannotBeAsked_data();
    void leaveEventWherePointerCannotBeAsked();
    void spaceBarKeepsRaisedFace();
    void drawnAlikeWhateverItsState();
    void captionInButtonFont();

private:
    QPoint globalOf(QPoint local) const { return m_button->mapToGlobal(local); }
    WindowTimers *timers() const { return m_button->findChild<WindowTimers *>(); }

    std::unique_ptr<QWidget> m_host;
    MyButton *m_button = nullptr;
};

void MyButtonTest::initTestCase()
{
    InstallFontSubstitutes();
}

void MyButtonTest::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->setGeometry(100, 100, 400, 200);
    m_button = new MyButton(m_host.get());
    m_button->setText(QStringLiteral("流量标定"));
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    m_button->setFont(font);
    m_button->setGeometry(40, 30, 124, 43);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // Start with the pointer well away from the button.
    QCursor::setPos(m_host->mapToGlobal(QPoint(350, 180)));
    QCoreApplication::processEvents();
}

void MyButtonTest::cleanup()
{
    m_host.reset();
    m_button = nullptr;
}

void MyButtonTest::startsRaisedWithItsFaces()
{
    QCOMPARE(m_button->m_isUp, 1);
    QCOMPARE(m_button->m_mouseOut, 1);
    QCOMPARE(m_button->m_imgUp.size(), QSize(254, 86));
    QCOMPARE(m_button->m_imgDown.size(), QSize(255, 92));
    QVERIFY(!timers()->isArmed(MyButton::TIMER_HOVER));
    // Every button shows the faces decoded once for all of them.
    MyButton other;
    QCOMPARE(other.m_imgUp.constBits(), m_button->m_imgUp.constBits());
    QCOMPARE(other.m_imgDown.constBits(), m_button->m_imgDown.constBits());
}

void MyButtonTest::paint_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("pressed");

    QTest::newRow("main window button, raised") << QSize(124, 43) << false;
    QTest::newRow("main window button, pressed") << QSize(124, 43) << true;
    QTest::newRow("dialog button, pressed") << QSize(99, 27) << true;
    QTest::newRow("large button, raised") << QSize(300, 100) << false;
}

// The fill shows through the face's transparent edge, the face covers the
// whole button stretched, and the caption is blue in the middle.
void MyButtonTest::paint()
{
    QFETCH(QSize, size);
    QFETCH(bool, pressed);

    m_button->resize(size);
    if (pressed)
        QTest::mousePress(m_button, Qt::LeftButton);
    const QImage image = m_button->grab().toImage();
    QCOMPARE(image.size(), size);

    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    for (const QPoint at : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        const QColor corner = image.pixelColor(at);
        QVERIFY2(corner == FILL, qPrintable(describe(corner)));
    }
    // Inside the face, left of the caption, past the bevel.
    const QColor face = image.pixelColor(size.width() / 10, size.height() / 2);
    QVERIFY2(near(face, pressed ? PRESSED : RAISED, 8), qPrintable(describe(face)));

    const QRect caption = captionBounds(image);
    QVERIFY(caption.width() > 20);
    QVERIFY(std::abs(caption.center().x() - size.width() / 2) <= 2);
    QVERIFY(std::abs(caption.center().y() - size.height() / 2) <= 2);
    if (pressed)
        QTest::mouseRelease(m_button, Qt::LeftButton);
}

void MyButtonTest::pressAndReleaseOver()
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    QTest::mousePress(m_button, Qt::LeftButton);
    QCOMPARE(m_button->m_isUp, 0);
    QTest::mouseRelease(m_button, Qt::LeftButton);
    QCOMPARE(m_button->m_isUp, 1);
    QCOMPARE(clicked.count(), 1);

    // The right button is none of the button's business.
    QTest::mousePress(m_button, Qt::RightButton);
    QCOMPARE(m_button->m_isUp, 1);
    QTest::mouseRelease(m_button, Qt::RightButton);
    QCOMPARE(clicked.count(), 1);
}

// The leave makes the flag raised but asks for no redraw; releasing
// outside gives no click.
void MyButtonTest::dragOutHoldsPressedFaceUntilRedraw()
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    QTest::mousePress(m_button, Qt::LeftButton);
    QTest::mouseMove(m_button, QPoint(60, 20));
    QCOMPARE(m_button->m_mouseOut, 0);

    const QPoint outside(m_button->width() + 30, 20);
    QTest::mouseMove(m_button, outside);
    QCursor::setPos(globalOf(outside));
    QCoreApplication::processEvents();
    QCOMPARE(m_button->m_isUp, 0);

    // Paint what is pending now; a repaint asked for later would arrive
    // with the window's next frame.
    m_host->repaint();
    PaintCounter counter;
    m_button->installEventFilter(&counter);
    m_button->OnTimer(MyButton::TIMER_HOVER);
    QCOMPARE(m_button->m_mouseOut, 1);
    QVERIFY(!timers()->isArmed(MyButton::TIMER_HOVER));
    QCOMPARE(m_button->m_isUp, 0); // posted, not yet delivered
    QCoreApplication::processEvents();
    QCOMPARE(m_button->m_isUp, 1);
    // The window's next frame, asked for away from the button: a repaint
    // of the button asked for meanwhile comes with it.
    PaintCounter frames;
    m_host->installEventFilter(&frames);
    m_host->update(QRect(350, 150, 10, 10));
    QTRY_VERIFY(frames.paints > 0);
    m_host->removeEventFilter(&frames);
    QCOMPARE(counter.paints, 0);
    m_button->removeEventFilter(&counter);

    QTest::mouseRelease(m_button, Qt::LeftButton, {}, outside);
    QCOMPARE(m_button->m_isUp, 1);
    QCOMPARE(clicked.count(), 0);
}

// The second press of a double click comes as a message of its own, which
// the button does not handle: the push button goes down, the flag stays.
void MyButtonTest::doubleClickSecondPressKeepsFlag()
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    const QPoint centre = m_button->rect().center();
    QTest::mouseClick(m_button, Qt::LeftButton, {}, centre);
    QMouseEvent second(QEvent::MouseButtonDblClick, centre, globalOf(centre), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(m_button, &second);
    QVERIFY(m_button->isDown());
    QCOMPARE(m_button->m_isUp, 1);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, globalOf(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(m_button, &release);
    QCOMPARE(clicked.count(), 2);
}

void MyButtonTest::hoverTimerStartsOnceAndStops()
{
    QTest::mouseMove(m_button, QPoint(10, 10));
    QCOMPARE(m_button->m_mouseOut, 0);
    QVERIFY(timers()->isArmed(MyButton::TIMER_HOVER));
    QCOMPARE(timers()->interval(MyButton::TIMER_HOVER), MyButton::HOVER_PERIOD_MS);

    // Moves and ticks inside change nothing.
    QTest::mouseMove(m_button, QPoint(50, 20));
    m_button->OnTimer(MyButton::TIMER_HOVER);
    QCOMPARE(m_button->m_mouseOut, 0);
    QVERIFY(timers()->isArmed(MyButton::TIMER_HOVER));

    // A tick of another id is ignored even with the pointer outside.
    QCursor::setPos(m_host->mapToGlobal(QPoint(350, 180)));
    m_button->OnTimer(1);
    QCOMPARE(m_button->m_mouseOut, 0);

    m_button->OnTimer(MyButton::TIMER_HOVER);
    QCOMPARE(m_button->m_mouseOut, 1);
    QVERIFY(!timers()->isArmed(MyButton::TIMER_HOVER));

    // The next move starts it again.
    QTest::mouseMove(m_button, QPoint(30, 20));
    QCOMPARE(m_button->m_mouseOut, 0);
    QVERIFY(timers()->isArmed(MyButton::TIMER_HOVER));
}

void MyButtonTest::tickEdges_data()
{
    QTest::addColumn<QPoint>("pointer"); // in button coordinates
    QTest::addColumn<bool>("outside");

    QTest::newRow("top-left pixel") << QPoint(0, 0) << false;
    QTest::newRow("last column") << QPoint(123, 20) << false;
    QTest::newRow("last row") << QPoint(60, 42) << false;
    QTest::newRow("right edge") << QPoint(124, 20) << true;
    QTest::newRow("bottom edge") << QPoint(60, 43) << true;
    QTest::newRow("left of it") << QPoint(-1, 20) << true;
    QTest::newRow("above it") << QPoint(60, -1) << true;
}

void MyButtonTest::tickEdges()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, outside);

    QTest::mouseMove(m_button, QPoint(60, 20));
    QCOMPARE(m_button->m_mouseOut, 0);
    QCursor::setPos(globalOf(pointer));
    m_button->OnTimer(MyButton::TIMER_HOVER);
    QCOMPARE(m_button->m_mouseOut, outside ? 1 : 0);
    QCOMPARE(timers()->isArmed(MyButton::TIMER_HOVER), !outside);
}

// The whole path on real time: press, leave, the 100 ms timer notices and
// its posted message raises the flag.
void MyButtonTest::realTimerPostsLeave()
{
    QTest::mousePress(m_button, Qt::LeftButton);
    QTest::mouseMove(m_button, QPoint(60, 20));
    QCursor::setPos(m_host->mapToGlobal(QPoint(350, 180)));
    QTRY_COMPARE(m_button->m_mouseOut, 1);
    QTRY_COMPARE(m_button->m_isUp, 1);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(300, 150));
}

void MyButtonTest::leaveFromElsewhere()
{
    QTest::mousePress(m_button, Qt::LeftButton);
    QCOMPARE(m_button->m_isUp, 0);
    QCoreApplication::postEvent(m_button, new QEvent(MyButton::MouseLeaveEvent()));
    QCoreApplication::processEvents();
    QCOMPARE(m_button->m_isUp, 1);
    QCOMPARE(m_button->m_mouseOut, 1);
    QTest::mouseRelease(m_button, Qt::LeftButton);
}

void MyButtonTest::leaveEventWherePointerCannotBeAsked_data()
{
    QTest::addColumn<bool>("leaveByEvent");
    QTest::newRow("pointer can be asked: the timer decides") << false;
    QTest::newRow("pointer cannot be asked: the leave event decides") << true;
}

// Off the window straight from the button: the last position Qt knows is
// still inside it, so only the leave event can end the hover.
void MyButtonTest::leaveEventWherePointerCannotBeAsked()
{
    QFETCH(bool, leaveByEvent);
    QCOMPARE(m_button->m_leaveByEvent, false); // not on the offscreen platform
    m_button->m_leaveByEvent = leaveByEvent;
    QTest::mousePress(m_button, Qt::LeftButton);
    QTest::mouseMove(m_button, QPoint(60, 20));
    QCursor::setPos(globalOf(QPoint(60, 20)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_button, &leave);
    m_button->OnTimer(MyButton::TIMER_HOVER);
    QCoreApplication::processEvents();
    QCOMPARE(m_button->m_mouseOut, leaveByEvent ? 1 : 0);
    QCOMPARE(m_button->m_isUp, leaveByEvent ? 1 : 0);
    QCOMPARE(timers()->isArmed(MyButton::TIMER_HOVER), !leaveByEvent);
    QTest::mouseRelease(m_button, Qt::LeftButton);
}

void MyButtonTest::spaceBarKeepsRaisedFace()
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    m_button->setFocus();
    QTest::keyPress(m_button, Qt::Key_Space);
    QVERIFY(m_button->isDown());
    QCOMPARE(m_button->m_isUp, 1);
    const QColor face = m_button->grab().toImage().pixelColor(12, 21);
    QVERIFY2(near(face, RAISED, 8), qPrintable(describe(face)));
    QTest::keyRelease(m_button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
}

// Disabled, focused or default: the same pixels as a plain button, so no
// greyed caption and no focus rectangle.
void MyButtonTest::drawnAlikeWhateverItsState()
{
    const QImage plain = m_button->grab().toImage();
    m_button->setFocus();
    QVERIFY(m_button->hasFocus());
    QCOMPARE(m_button->grab().toImage(), plain);
    m_button->setDefault(true);
    QCOMPARE(m_button->grab().toImage(), plain);
    m_button->setDefault(false);
    m_button->setEnabled(false);
    QCOMPARE(m_button->grab().toImage(), plain);
}

void MyButtonTest::captionInButtonFont()
{
    const QRect small = captionBounds(m_button->grab().toImage());
    QFont bigger = m_button->font();
    bigger.setPointSize(20);
    m_button->setFont(bigger);
    const QRect big = captionBounds(m_button->grab().toImage());
    QVERIFY(big.width() > small.width() * 3 / 2);
    QVERIFY(big.height() > small.height() * 3 / 2);
}

QTEST_MAIN(MyButtonTest)
#include "MyButtonTest.moc"
