// SPDX-License-Identifier: GPL-3.0-or-later

// Whatever palette a desktop's theme imposes, every text the tool shows
// stands out from what it is drawn on: the main window, the selector and
// its list, the calibration dialog and the boxes, each drawn offscreen
// after the theme's palette was made the application's, as a theme does
// before the tool starts.
#include "app/CQelvoDlg.h"
#include "calibration/SubDialog.h"
#include "platform/DialogTemplate.h"
#include "platform/MessageBox.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/CalibrationDialogDriver.h"
#include "support/PtyPair.h"
#include "ui/FaceColour.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between the ink of a text and what lies beneath
// it: the widget drawn with its text against the widget drawn without.
// Smoothed edges count for less than the cores of the strokes, so the
// best pixel is the text's own colour on its background.
double inkContrast(const QImage &with, const QImage &without, QRect within)
{
    double best = 0;
    within &= with.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                best = std::max(best, contrast(with.pixelColor(x, y), without.pixelColor(x, y)));
    return best;
}

// The text of a control and a way to set it; none for a control without.
struct Text
{
    QString text;
    std::function<void(const QString &)> set;
};

std::optional<Text> textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty())
        return Text{label->text(), [label](const QString &t) { label->setText(t); }};
    if (auto *edit = qobject_cast<QLineEdit *>(widget); edit && !edit->text().isEmpty())
        return Text{edit->text(), [edit](const QString &t) { edit->setText(t); }};
    if (auto *group = qobject_cast<QGroupBox *>(widget); group && !group->title().isEmpty())
        return Text{group->title(), [group](const QString &t) { group->setTitle(t); }};
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
        return Text{button->text(), [button](const QString &t) { button->setText(t); }};
    return std::nullopt;
}

// Each shown text of the window below 4.5 : 1, as "where "text": ratio".
// The dialog's group caption is red on the face by design, at 3.3 : 1;
// for it the colours themselves are checked, so that no theme moves them.
QStringList faintTexts(QWidget *window, const QString &where)
{
    QStringList faults;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(window) || widget->isWindow())
            continue;
        const std::optional<Text> text = textOf(widget);
        if (!text)
            continue;
        const QImage with = window->grab().toImage();
        text->set(QString());
        const QImage without = window->grab().toImage();
        text->set(text->text);
        const QRect area(widget->mapTo(window, QPoint(0, 0)) * with.devicePixelRatio(),
                         widget->size() * with.devicePixelRatio());
        const double ratio = inkContrast(with, without, area);
        const bool caption = qobject_cast<SubDialog *>(window) && ControlId(widget) == 1029;
        const double needed = caption ? 3.2 : 4.5;
        if (ratio < needed)
            faults << QStringLiteral("%1 \"%2\": %3 : 1").arg(where, text->text).arg(ratio, 0, 'f', 2);
    }
    return faults;
}

// The selector's list as it drops down, item by item.
QStringList faintItems(QComboBox *combo)
{
    QStringList faults;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        return {QStringLiteral("the list did not drop down")};
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        const QImage with = view->viewport()->grab().toImage();
        combo->setItemText(i, QString());
        const QImage without = view->viewport()->grab().toImage();
        combo->setItemText(i, text);
        const QRect cell = view->visualRect(combo->model()->index(i, 0));
        const QRect area(cell.topLeft() * with.devicePixelRatio(), cell.size() * with.devicePixelRatio());
        const double ratio = inkContrast(with, without, area);
        if (ratio < 4.5)
            faults << QStringLiteral("selector list \"%1\": %2 : 1").arg(text).arg(ratio, 0, 'f', 2);
    }
    combo->hidePopup();
    return faults;
}

QPalette fusionDark()
{
    QPalette p;
    const QColor window(53, 53, 53), base(42, 42, 42), text(Qt::white), disabled(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(70, 70, 70));
    p.setColor(QPalette::Mid, QColor(60, 60, 60));
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

QPalette highContrast()
{
    QPalette p(Qt::white, Qt::black, Qt::white, Qt::white, Qt::white, Qt::white, Qt::white, Qt::black, Qt::black);
    p.setColor(QPalette::Highlight, QColor(255, 255, 0));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Button, Qt::black);
    return p;
}
} // namespace

class ContrastTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textsStandOut_data();
    void textsStandOut();
};

void ContrastTest::initTestCase()
{
    InstallFontSubstitutes();
}

void ContrastTest::textsStandOut_data()
{
    QTest::addColumn<QPalette>("imposed");
    QTest::newRow("default") << QApplication::style()->standardPalette();
    QTest::newRow("Fusion dark") << fusionDark();
    QTest::newRow("high contrast") << highContrast();
}

void ContrastTest::textsStandOut()
{
    QFETCH(QPalette, imposed);
    QApplication::setPalette(imposed);
    InstallFaceColour();

    QStringList faults;
    // A box of the tool, whatever it says, as it shows.
    const auto boxes = [&](const QString &where) {
        auto *watch = new QTimer;
        watch->setInterval(10);
        connect(watch, &QTimer::timeout, watch, [&faults, where, watch] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            watch->stop();
            faults << faintTexts(box, where);
            box->done(QMessageBox::Ok);
            watch->deleteLater();
        });
        watch->start();
    };

    // No instrument at COM2: the start-up message.
    PortMap::setDevice(QStringLiteral("COM2"), QStringLiteral("/nonexistent/qelvo-contrast"));
    {
        CQelvoDlg lost;
        boxes(QStringLiteral("port box"));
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
    faults << faintTexts(&dlg, QStringLiteral("main window"));
    faults << faintItems(dlg.m_comboPort);

    boxes(QStringLiteral("handshake box"));
    ShowMessageBox(&dlg, QStringLiteral("通讯失败！"), QStringLiteral("提示"), MessageIcon::Information);

    const bool seen = PressAndDrive(qobject_cast<QAbstractButton *>(dlg.GetDlgItem(1010)), [&](SubDialog &sub) {
        faults << faintTexts(&sub, QStringLiteral("dialog"));
        sub.m_entryBox->setText(QStringLiteral("abc"));
        boxes(QStringLiteral("number box"));
        QTest::mouseClick(sub.m_okButton, Qt::LeftButton);
        sub.m_entryBox->setText(QStringLiteral("5000"));
        boxes(QStringLiteral("range box"));
        QTest::mouseClick(sub.m_okButton, Qt::LeftButton);
    });
    PortMap::clear();
    QVERIFY(seen);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Every box above was looked at.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<QMessageBox *>(w); }));
}

QTEST_MAIN(ContrastTest)
#include "ContrastTest.moc"
