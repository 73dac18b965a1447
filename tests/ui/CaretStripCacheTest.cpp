// SPDX-License-Identifier: GPL-3.0-or-later

// A focused field with its text selected blinks with the pictures Qt drew
// for it: at every moment the window shows what Qt would draw there, through
// ticks, keys, a stalled loop and a new text, and most blinks cost a copy.
#include "platform/CaretStripCache.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <unistd.h>

class CaretStripCacheTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowShowsQtsPhase_data();
    void windowShowsQtsPhase();
    void strictlyAlternates();

private:
    QImage shownStrip() const;
    QImage qtsStrip();
    QRect strip() const { return m_edit->inputMethodQuery(Qt::ImCursorRectangle).toRect(); }

    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_edit = nullptr;
    CaretStripCache *m_cache = nullptr;
};

void CaretStripCacheTest::initTestCase()
{
    // 40 ms a phase.
    QApplication::setCursorFlashTime(80);
}

void CaretStripCacheTest::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(200, 60);
    m_edit = new QLineEdit(QStringLiteral("COM1"), m_window.get());
    m_edit->setGeometry(10, 10, 120, 24);
    m_edit->setBackgroundRole(QPalette::Base);
    m_edit->setAutoFillBackground(true);
    m_cache = CaretStripCache::Attach(m_edit);
    QVERIFY(m_cache);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    m_edit->setFocus();
    m_edit->selectAll();
    QTRY_VERIFY(m_edit->hasFocus());
}

void CaretStripCacheTest::cleanup()
{
    m_window.reset();
}

QImage CaretStripCacheTest::shownStrip() const
{
    // Whatever is pending is painted first, as the screen would get it.
    QCoreApplication::sendPostedEvents();
    const auto *image = static_cast<const QImage *>(m_window->backingStore()->paintDevice());
    const QRect r(m_edit->mapTo(m_window.get(), strip().topLeft()), strip().size());
    return image->copy(r).convertToFormat(QImage::Format_ARGB32);
}

QImage CaretStripCacheTest::qtsStrip()
{
    // A grab is drawn by Qt itself, in its phase of the moment.
    return m_edit->grab(strip()).toImage().convertToFormat(QImage::Format_ARGB32);
}

void CaretStripCacheTest::windowShowsQtsPhase_data()
{
    QTest::addColumn<std::function<void(QLineEdit *)>>("between");
    QTest::addRow("ticks alone") << std::function<void(QLineEdit *)>([](QLineEdit *) {});
    // Qt shows the caret again at once after a key, here one that keeps
    // the selection.
    QTest::addRow("a key") << std::function<void(QLineEdit *)>([](QLineEdit *edit) {
        QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    });
    // Several blink periods pass with the loop held; Qt toggles once.
    QTest::addRow("a stalled loop") << std::function<void(QLineEdit *)>([](QLineEdit *) { usleep(170'000); });
    QTest::addRow("a new text") << std::function<void(QLineEdit *)>([](QLineEdit *edit) {
        edit->setText(edit->text() == QLatin1String("COM1") ? QStringLiteral("COM3") : QStringLiteral("COM1"));
        edit->selectAll();
    });
}

void CaretStripCacheTest::windowShowsQtsPhase()
{
    QFETCH(std::function<void(QLineEdit *)>, between);
    for (int round = 0; round < 8; ++round) {
        // Long enough for the pictures to be kept and served.
        QTest::qWait(330 + 17 * round);
        between(m_edit);
        QTest::qWait(3 + 11 * round);
        QCOMPARE(shownStrip(), qtsStrip());
    }
    QVERIFY2(m_cache->Served() > 8, qPrintable(QString::number(m_cache->Served())));
}

void CaretStripCacheTest::strictlyAlternates()
{
    // Sampled far more often than it blinks: two pictures, one after the
    // other, and every change of phase seen on the window.
    QList<QImage> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        QTest::qWait(2);
        const QImage now = shownStrip();
        if (seen.isEmpty() || seen.last() != now)
            seen.append(now);
    }
    QList<QImage> distinct;
    for (const QImage &picture : seen)
        if (!distinct.contains(picture))
            distinct.append(picture);
    QCOMPARE(distinct.size(), 2);
    QVERIFY2(seen.size() >= 10, qPrintable(QString::number(seen.size())));
    for (qsizetype i = 2; i < seen.size(); ++i)
        QCOMPARE(seen[i], seen[i - 2]);
    QVERIFY(m_cache->Served() > 5);
}

QTEST_MAIN(CaretStripCacheTest)
#include "CaretStripCacheTest.moc"
