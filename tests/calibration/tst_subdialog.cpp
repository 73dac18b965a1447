// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration/SubDialog.h"
#include "platform/DialogTemplate.h"
#include "support/MessageBoxRecorder.h"
#include "ui/FaceColour.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QAccessible>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// These are the complete message texts the dialog is expected to show. The exchange test compares
// them whole and also picks the expected icon by them.
const QString ENTER_A_NUMBER = QStringLiteral("Enter a number.");
const QString RANGE_0_1000 = QStringLiteral("Enter a number between 0 and 1000.");
const QString RANGE_M100_1000 = QStringLiteral("Enter a number between -100 and 1000.");
// Marks an output location that was not written. No row or typed entry uses this value, so finding
// it unchanged shows that nothing was copied there.
constexpr double UNTOUCHED = -12345;

// Gives null when the id is missing or is not a line edit. Callers use the result without a check,
// so pass just the ids of entry boxes, 1005 to 1008.
QLineEdit *edit(const SubDialog &dlg, int id)
{
    return qobject_cast<QLineEdit *>(FindControl(&dlg, id));
}

// Casting a null control gives null again, so a missing id falls through every branch safely to
// the marker at the end.
QString controlText(const SubDialog &dlg, int id)
{
    QWidget *control = FindControl(&dlg, id);
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return line->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    // Differs from an empty string on purpose: a check that a label is blank still fails if the
    // label does not exist.
    return QStringLiteral("<none>");
}

// Runs the dialog modally and lets `drive` act on it once it is up, as a
// technician would; whatever the driver leaves open is cancelled, so a
// failed check never hangs the suite.
int runModal(SubDialog &dlg, const std::function<void()> &drive)
{
    // The zero timer fires once DoModal has started its event loop, so the driver acts on a
    // running dialog. Capturing by reference works because this function does not return until the
    // modal loop has ended.
    QTimer::singleShot(0, &dlg, [&] {
        // A failed QVERIFY or QCOMPARE inside the driver returns from the driver alone, so control
        // still reaches the visibility test below.
        drive();
        // A dialog the driver has already ended is no longer visible, so its own result is kept
        // and not overwritten with IDCANCEL.
        if (dlg.isVisible())
            dlg.done(IDCANCEL);
    });
    return dlg.DoModal();
}
} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data supplies the rows
// for the slot of the same name without that ending, so the two must be renamed together.
class TestSubDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void construction();
    void singleValueUse();
    void flowUse();
    void confirmationUse();
    void entriesNamedByTheirCaptions_data();
    void entriesNamedByTheirCaptions();
    void exchange_data();
    void exchange();
    void okEndsWithValues();
    void enterIsOk();
    void typingReplacesWhatTheBoxesShow_data();
    void typingReplacesWhatTheBoxesShow();
    void cancelLeavesOutputsAlone_data();
    void cancelLeavesOutputsAlone();
    void refusedByCaller();
    void oneFaceColour();
};

void TestSubDialog::initTestCase()
{
    // Qt Test calls this slot once before the others, so the substitutes are in place before the
    // first dialog builds its fonts.
    InstallFontSubstitutes();
}

void TestSubDialog::construction()
{
    double out = 0;
    SubDialog dlg(&out, nullptr, nullptr, nullptr);
    QCOMPARE(dlg.m_pOut1, &out);
    QVERIFY(!dlg.m_pOut2 && !dlg.m_pOut3 && !dlg.m_pOut4);
    // With this default the entry box 1005 is shown, as singleValueUse checks; confirmationUse
    // sets 0 and expects it hidden.
    QCOMPARE(dlg.m_entryShowCmd, 5);
    QCOMPARE(dlg.m_flowMode, 0);
    // These four defaults are visible text: a caller that leaves one unset gets it in the control,
    // as singleValueUse checks for the hint and the group caption.
    QCOMPARE(dlg.m_prompt, QStringLiteral("m_String1"));
    QCOMPARE(dlg.m_hint, QStringLiteral("m_String2"));
    QCOMPARE(dlg.m_groupCaption, QStringLiteral("m_String3"));
    QCOMPARE(dlg.m_unit, QStringLiteral("m_String4"));
    QVERIFY(dlg.m_unitSup.isEmpty() && dlg.m_extraLabel1.isEmpty() && dlg.m_extraLabel7.isEmpty());
    QCOMPARE(dlg.m_value1 + dlg.m_value2 + dlg.m_value3 + dlg.m_value4, 0.0);
    QCOMPARE(dlg.m_promptFont.family(), QStringLiteral("宋体"));
    QCOMPARE(dlg.m_promptFont.pointSize(), 12);
    QCOMPARE(dlg.m_textFont.pointSize(), 10);
    QCOMPARE(dlg.m_entryFont.family(), QStringLiteral("Times New Roman"));
    QCOMPARE(dlg.m_entryFont.pointSize(), 16);
}

// The template at its own dialog-unit scale, the caption from m_title, the
// members written into the controls, fonts and colours by id.
void TestSubDialog::singleValueUse()
{
    double out = 0;
    SubDialog dlg(&out, nullptr, nullptr, nullptr);
    dlg.m_title = QStringLiteral("压力标定");
    dlg.m_prompt = QStringLiteral("请输入高量程标定点的值：");
    dlg.m_unit = QStringLiteral("kPa");
    dlg.m_unitSup = QString();
    dlg.m_value1 = 12.5;
    // Called directly, without a modal loop, so the controls are filled and laid out while the
    // dialog itself stays unshown. The members have to be set first, because this call writes them
    // into the controls.
    QVERIFY(dlg.OnInitDialog());

    QCOMPARE(dlg.windowTitle(), QStringLiteral("压力标定"));
    QCOMPARE(dlg.width(), 399);
    QCOMPARE(FindControl(&dlg, 1005)->geometry(), QRect(141, 66, 114, 30));
    QCOMPARE(FindControl(&dlg, 1)->geometry(), QRect(173, 116, 99, 27));
    QVERIFY(qobject_cast<MyButton *>(FindControl(&dlg, 1)));
    // The pointers must name the same widgets that the ids find, since other tests click through
    // the pointers and read through the ids.
    QCOMPARE(dlg.m_okButton, FindControl(&dlg, 1));
    QCOMPARE(dlg.m_cancelButton, FindControl(&dlg, 2));
    QCOMPARE(dlg.m_entryBox, FindControl(&dlg, 1005));

    QCOMPARE(controlText(dlg, 1027), dlg.m_prompt);
    QCOMPARE(controlText(dlg, 1028), QStringLiteral("m_String2"));
    QCOMPARE(controlText(dlg, 1029), QStringLiteral("m_String3"));
    QCOMPARE(controlText(dlg, 1030), QStringLiteral("kPa"));
    QCOMPARE(controlText(dlg, 1031), QString());
    QCOMPARE(controlText(dlg, 1039), QString()); // template text "静态" replaced
    // The number is written in its short form, 12.5 and not 12.500000, and an unset value shows as
    // a plain 0.
    QCOMPARE(controlText(dlg, 1005), QStringLiteral("12.5"));
    QCOMPARE(controlText(dlg, 1006), QStringLiteral("0"));

    // isHidden is used because the dialog is not shown: isVisible would be false for every child
    // here, while isHidden tells whether the control itself was hidden.
    QVERIFY(!FindControl(&dlg, 1005)->isHidden());
    for (int id : {1006, 1007, 1008, 1036, 1040})
        QVERIFY2(FindControl(&dlg, id)->isHidden(), qPrintable(QString::number(id)));

    QCOMPARE(FindControl(&dlg, 1027)->font().pointSize(), 12);
    QCOMPARE(FindControl(&dlg, 1028)->font().pointSize(), 10);
    QCOMPARE(FindControl(&dlg, 2)->font().pointSize(), 10);
    QCOMPARE(FindControl(&dlg, 1007)->font().family(), QStringLiteral("Times New Roman"));

    const QPalette entry = FindControl(&dlg, 1005)->palette();
    QCOMPARE(entry.color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(entry.color(QPalette::Base), QColor(255, 255, 255));
    QWidget *hint = FindControl(&dlg, 1028);
    QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // A label paints its Window colour just when autoFillBackground is on, so the colour check
    // below needs this one to mean anything on screen.
    QVERIFY(hint->autoFillBackground());
    QCOMPARE(hint->palette().color(QPalette::Window), QColor(236, 233, 216));
    QWidget *group = FindControl(&dlg, 1029);
    QCOMPARE(group->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(group->autoFillBackground());
    QCOMPARE(group->palette().color(QPalette::Window), QColor(236, 233, 216));
    // Nothing of the group box hides the hint inside it.
    QCOMPARE(dlg.childAt(hint->geometry().center()), hint);
    QVERIFY(!FindControl(&dlg, 1030)->autoFillBackground()); // the dialog shows through
}

void TestSubDialog::flowUse()
{
    double q = 0, p = 0, t = 0, ts = 0;
    SubDialog dlg(&q, &p, &t, &ts);
    // Flow mode replaces the template positions of the controls listed below, so it has to be set
    // before OnInitDialog does the layout.
    dlg.m_flowMode = 1;
    dlg.m_extraLabel1 = QStringLiteral("标准流量");
    dlg.m_extraLabel7 = QStringLiteral("标准温度");
    dlg.OnInitDialog();
    // Rectangles are x, y, width, height in pixels. A caption sits 20 above its box (1036 at y 40,
    // 1005 at y 60), and a unit starts 10 after the box ends: 1005 covers x 20 to 100 and 1030
    // begins at 110.
    const QList<QPair<int, QRect>> places = {
        {1027, {10, 10, 390, 30}}, {1008, {20, 120, 80, 30}}, {1007, {280, 60, 80, 30}},
        {1006, {150, 60, 80, 30}}, {1005, {20, 60, 80, 30}},  {1030, {110, 70, 50, 30}},
        {1031, {118, 65, 10, 12}}, {1039, {240, 70, 50, 30}}, {1040, {370, 70, 50, 30}},
        {1041, {110, 130, 50, 30}}, {1036, {20, 40, 80, 20}}, {1037, {150, 40, 80, 20}},
        {1038, {280, 40, 80, 20}}, {1042, {20, 100, 80, 20}},
    };
    for (const auto &[id, rect] : places) {
        QWidget *control = FindControl(&dlg, id);
        QCOMPARE(control->geometry(), rect);
        // The list includes 1006, 1007, 1008, 1036 and 1040, which the single value use hides, so
        // this also proves that flow mode shows them again.
        QVERIFY2(!control->isHidden(), qPrintable(QString::number(id)));
    }
    QCOMPARE(controlText(dlg, 1036), QStringLiteral("标准流量"));
    QCOMPARE(controlText(dlg, 1042), QStringLiteral("标准温度"));
    // The group box, hint and buttons stay where the template puts them.
    QCOMPARE(FindControl(&dlg, 1029)->geometry(), QRect(11, 158, 378, 71));
}

void TestSubDialog::entriesNamedByTheirCaptions_data()
{
    QTest::addColumn<bool>("flow");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("name");
    // Box 1005 appears in both modes with different names, so its caption must change with the
    // mode: the prompt here, the first extra label in flow mode.
    QTest::newRow("single value: the prompt") << false << 1005 << QStringLiteral("请输入高量程标定点的值：");
    QTest::newRow("flow: standard flow") << true << 1005 << QStringLiteral("标准流量");
    QTest::newRow("flow: pressure") << true << 1006 << QStringLiteral("大气压力");
    QTest::newRow("flow: temperature") << true << 1007 << QStringLiteral("温度");
    QTest::newRow("flow: standard temperature") << true << 1008 << QStringLiteral("标准温度");
}

// A screen reader names each entry box by the caption over it, as Qt
// finds it through the caption's buddy.
void TestSubDialog::entriesNamedByTheirCaptions()
{
    QFETCH(bool, flow);
    QFETCH(int, entry);
    QFETCH(QString, name);

    double q = 0, p = 0, t = 0, ts = 0;
    SubDialog dlg(&q, flow ? &p : nullptr, flow ? &t : nullptr, flow ? &ts : nullptr);
    // All captions are set in both modes. A box tied to the wrong caption then reports a wrong
    // name, and the failure shows which caption it took.
    dlg.m_prompt = QStringLiteral("请输入高量程标定点的值：");
    dlg.m_flowMode = flow ? 1 : 0;
    dlg.m_extraLabel1 = QStringLiteral("标准流量");
    dlg.m_extraLabel2 = QStringLiteral("大气压力");
    dlg.m_extraLabel3 = QStringLiteral("温度");
    dlg.m_extraLabel7 = QStringLiteral("标准温度");
    dlg.OnInitDialog();
    // Qt keeps ownership of the returned interface, so it is not deleted here.
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(FindControl(&dlg, entry));
    // Stops the test before the null pointer is used, which is what the query returns if the box
    // does not exist.
    QVERIFY(box);
    QCOMPARE(box->text(QAccessible::Name), name);
    QCOMPARE(box->role(), QAccessible::EditableText);
}

// OK needs no typing; the hidden boxes hold 0 and pass every check.
void TestSubDialog::confirmationUse()
{
    MessageBoxRecorder boxes;
    double out = UNTOUCHED;
    SubDialog dlg(&out, nullptr, nullptr, nullptr);
    // Hides the entry box, leaving a dialog that just asks for OK or Cancel.
    dlg.m_entryShowCmd = 0;
    const int result = runModal(dlg, [&] {
        // isVisible works here, unlike in singleValueUse, because the dialog is on screen while
        // the driver runs.
        QVERIFY(!FindControl(&dlg, 1005)->isVisible());
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    });
    QCOMPARE(result, IDOK);
    QVERIFY(boxes.calls().isEmpty());
    // The location started as UNTOUCHED, so 0 shows that OK wrote the value of the hidden box and
    // did not skip the copy.
    QCOMPARE(out, 0.0);
}

void TestSubDialog::exchange_data()
{
    // Texts of boxes 1005 to 1008; the dialog has four output locations
    // (the flow use) unless `outputs` says one.
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("box"); // empty: no message box
    QTest::addColumn<bool>("rejected"); // the flow rejection in the hint
    // Compared just in rows that end the dialog; in refused and rejected rows the 0.0 is filler.
    QTest::addColumn<double>("value1"); // what output 1 holds on OK
    // Read just in rows that expect a message; elsewhere the 0 is filler.
    QTest::addColumn<int>("refusedBox"); // after a message: the box with the focus, its text selected

    const QString none;
    QTest::newRow("all valid") << 4 << QStringList{"60", "101.32", "20", "20"} << none << false << 60.0 << 0;
    // The whole text has to be a number. A reader that stopped at the first bad character would
    // take this as 12 and accept it.
    QTest::newRow("letters after a number") << 4 << QStringList{"12abc", "1", "0", "0"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    // Here a partial read would give 1, which is in range, so the typing slip would pass
    // unnoticed.
    QTest::newRow("letter O for a zero") << 1 << QStringList{"1O1.3"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    QTest::newRow("blanks around") << 1 << QStringList{" 20 "} << none << false << 20.0 << 0;
    QTest::newRow("leading blanks") << 4 << QStringList{"  7", "1", "0", "0"} << none << false << 7.0 << 0;
    QTest::newRow("empty") << 4 << QStringList{"", "1", "0", "0"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    QTest::newRow("blanks only") << 4 << QStringList{"   ", "1", "0", "0"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    QTest::newRow("letters") << 4 << QStringList{"abc", "1", "0", "0"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    QTest::newRow("nan") << 4 << QStringList{"nan", "1", "0", "0"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    QTest::newRow("inf") << 4 << QStringList{"inf", "1", "0", "0"} << ENTER_A_NUMBER << false << 0.0 << 1005;
    QTest::newRow("-inf in 1007") << 4 << QStringList{"1", "1", "-inf", "0"} << ENTER_A_NUMBER << false << 0.0 << 1007;
    // The largest double is about 1.8e308, so this text overflows. Box 1008 has no range check,
    // which leaves the number check as the one that can refuse it.
    QTest::newRow("1e999 in 1008") << 4 << QStringList{"1", "1", "0", "1e999"} << ENTER_A_NUMBER << false << 0.0 << 1008;
    QTest::newRow("letters in 1008") << 4 << QStringList{"1", "1", "0", "x"} << ENTER_A_NUMBER << false << 0.0 << 1008;
    // The limits are inclusive: 1000 passes and 1000.5 in the next row does not. The 1 in box 1006
    // keeps the flow rejection, which needs both values to be at least 1, out of these rows.
    QTest::newRow("1005 at 1000") << 4 << QStringList{"1000", "1", "0", "0"} << none << false << 1000.0 << 0;
    QTest::newRow("1005 above 1000") << 4 << QStringList{"1000.5", "1", "0", "0"} << RANGE_0_1000 << false << 0.0 << 1005;
    QTest::newRow("1005 negative") << 4 << QStringList{"-0.001", "1", "0", "0"} << RANGE_0_1000 << false << 0.0 << 1005;
    QTest::newRow("1006 at 1000") << 4 << QStringList{"1", "1000", "0", "0"} << none << false << 1.0 << 0;
    QTest::newRow("1006 above 1000") << 4 << QStringList{"1", "1000.5", "0", "0"} << RANGE_0_1000 << false << 0.0 << 1006;
    QTest::newRow("1007 at -100") << 4 << QStringList{"1", "1", "-100", "0"} << none << false << 1.0 << 0;
    QTest::newRow("1007 below -100") << 4 << QStringList{"1", "1", "-100.5", "0"} << RANGE_M100_1000 << false << 0.0 << 1007;
    QTest::newRow("1007 above 1000") << 4 << QStringList{"1", "1", "1000.5", "0"} << RANGE_M100_1000 << false << 0.0 << 1007;
    // The value is far below the -100 limit of box 1007, so this fails if that range is ever
    // applied to 1008 as well.
    QTest::newRow("1008 unlimited") << 4 << QStringList{"1", "1", "0", "-500"} << none << false << 1.0 << 0;
    // 1007 is read before the range of 1006 is tested.
    QTest::newRow("letters in 1007, 2000 in 1006") << 4 << QStringList{"1", "2000", "abc", "0"} << ENTER_A_NUMBER
                                                   << false << 0.0 << 1007;
    // The range of 1005 is tested before 1007 is read.
    QTest::newRow("1005 out of range, letters in 1007") << 4 << QStringList{"2000", "1", "abc", "0"}
                                                        << RANGE_0_1000 << false << 0.0 << 1005;
    // 0.99 lies within 0 to 1000, so no message box appears; the later test for at least 1 turns
    // it down through the hint. A value of exactly 1 is accepted, as the row with 1006 at 1000
    // shows.
    QTest::newRow("standard flow below 1") << 4 << QStringList{"0.99", "1", "0", "0"} << none << true << 0.0 << 0;
    QTest::newRow("pressure below 1") << 4 << QStringList{"1", "0.5", "0", "0"} << none << true << 0.0 << 0;
    // The test for at least 1 belongs to the use with four outputs. With one output 0 is a valid
    // answer, even though the hidden box 1006 also holds 0.
    QTest::newRow("one output: 0 is fine") << 1 << QStringList{"0"} << none << false << 0.0 << 0;
    QTest::newRow("one output: range still checked") << 1 << QStringList{"1001"} << RANGE_0_1000 << false << 0.0 << 1005;
}

// One press of OK, the controls read in their fixed order: only the first
// failure is reported, and any failure keeps the dialog open.
void TestSubDialog::exchange()
{
    QFETCH(int, outputs);
    QFETCH(QStringList, entries);
    QFETCH(QString, box);
    QFETCH(bool, rejected);
    QFETCH(double, value1);
    QFETCH(int, refusedBox);

    MessageBoxRecorder boxes;
    double out[4] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
    // The number of non-null pointers tells the dialog which use it is in, so the row's output
    // count and the flow mode are set to agree.
    SubDialog dlg(&out[0], outputs == 4 ? &out[1] : nullptr, outputs == 4 ? &out[2] : nullptr,
                  outputs == 4 ? &out[3] : nullptr);
    dlg.m_hint = QStringLiteral("hint");
    dlg.m_flowMode = outputs == 4 ? 1 : 0;
    // Has to come before the texts are set, because it writes the value members into the boxes and
    // would overwrite them.
    dlg.OnInitDialog();
    // Without this the dialog would be invisible from the start, and the later visibility check
    // could not tell an accepted OK from a refused one.
    dlg.show();
    // Rows with one output give one text, so boxes 1006 to 1008 keep the 0 that OnInitDialog
    // wrote.
    for (int i = 0; i < entries.size(); ++i)
        edit(dlg, 1005 + i)->setText(entries[i]);
    dlg.OnOK();

    const bool accepted = box.isEmpty() && !rejected;
    // Comparing the full list also checks the count: a second message after the first failure
    // would make this fail. It also guarantees that first() below has an element.
    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
    if (!box.isEmpty()) {
        const MessageBoxCall &call = boxes.calls().first();
        QCOMPARE(call.caption, QStringLiteral("tst_subdialog")); // the program's own name
        // Text that is not a number gets a message without an icon, while a number outside its
        // range gets a warning.
        QCOMPARE(call.icon, box == ENTER_A_NUMBER ? MessageIcon::None : MessageIcon::Warning);
        QCOMPARE(call.owner, &dlg);
        // Checked for message rows and not for flow rejections, because a rejection comes after
        // the values were copied, as cancelLeavesOutputsAlone shows.
        QCOMPARE(out[0], UNTOUCHED); // nothing copied
        // Retyping replaces the refused entry.
        QLineEdit *refused = edit(dlg, refusedBox);
        // Asks the dialog for its own focus child, which does not depend on the window being
        // active as QApplication::focusWidget does.
        QCOMPARE(dlg.focusWidget(), refused);
        QCOMPARE(refused->selectedText(), refused->text());
    }
    QCOMPARE(dlg.isVisible(), !accepted);
    QCOMPARE(controlText(dlg, 1028), rejected ? SubDialog::REJECTION_HINT : QStringLiteral("hint"));
    if (accepted) {
        QCOMPARE(dlg.result(), IDOK);
        QCOMPARE(out[0], value1);
    }
}

// The values land in the output locations in box order: 1005, 1006, 1007,
// 1008.
void TestSubDialog::okEndsWithValues()
{
    MessageBoxRecorder boxes;
    double q = UNTOUCHED, p = UNTOUCHED, t = UNTOUCHED, ts = UNTOUCHED;
    SubDialog dlg(&q, &p, &t, &ts);
    dlg.m_flowMode = 1;
    const int result = runModal(dlg, [&] {
        // Four different values, so two swapped outputs would be noticed. Each passes its range,
        // and the first two are at least 1, so OK is not rejected.
        const QStringList typed = {"600", "100", "25", "-20.5"};
        for (int i = 0; i < 4; ++i) {
            // QTest sends keys straight to the given box whether or not it has the focus.
            // Selecting everything first makes the typed text replace the 0 and not join it.
            QTest::keyClick(edit(dlg, 1005 + i), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit(dlg, 1005 + i), typed[i]);
        }
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    });
    QCOMPARE(result, IDOK);
    QVERIFY(boxes.calls().isEmpty());
    QCOMPARE(q, 600.0);
    QCOMPARE(p, 100.0);
    QCOMPARE(t, 25.0);
    QCOMPARE(ts, -20.5);
}

void TestSubDialog::enterIsOk()
{
    double out = UNTOUCHED;
    SubDialog dlg(&out, nullptr, nullptr, nullptr);
    const int result = runModal(dlg, [&] {
        QLineEdit *entry = edit(dlg, 1005);
        QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(entry, QStringLiteral("101.3"));
        // The key goes to the line edit, which passes Return on to the dialog, so this checks that
        // the dialog treats it as OK and reads the text just typed.
        QTest::keyClick(entry, Qt::Key_Return);
    });
    QCOMPARE(result, IDOK);
    QCOMPARE(out, 101.3);
}

// Keys go to whatever has the focus, without selecting first: the box
// that has the focus as the dialog opens, and each box entered by Tab,
// has its text selected, so the typed value replaces the 0 it showed.
void TestSubDialog::typingReplacesWhatTheBoxesShow_data()
{
    QTest::addColumn<bool>("flow");
    QTest::addColumn<QStringList>("typed"); // one entry per box, Tab between
    QTest::addColumn<QList<double>>("values");
    // If the 0 were not selected, typing after it would give "0 20", which is not a number. The
    // plus sign row fails in the same way with "0+20", while "0101.3" would still read as 101.3.
    QTest::newRow("blank first") << false << QStringList{" 20"} << QList<double>{20};
    QTest::newRow("plus sign") << false << QStringList{"+20"} << QList<double>{20};
    QTest::newRow("fraction") << false << QStringList{"101.3"} << QList<double>{101.3};
    QTest::newRow("four flow boxes by Tab") << true << QStringList{"600", "101.3", "-20", "20"}
                                            << QList<double>{600, 101.3, -20, 20};
}

void TestSubDialog::typingReplacesWhatTheBoxesShow()
{
    QFETCH(bool, flow);
    QFETCH(QStringList, typed);
    QFETCH(QList<double>, values);

    MessageBoxRecorder boxes;
    double out[4] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
    SubDialog dlg(&out[0], flow ? &out[1] : nullptr, flow ? &out[2] : nullptr, flow ? &out[3] : nullptr);
    dlg.m_flowMode = flow ? 1 : 0;
    const int result = runModal(dlg, [&] {
        // The application has no focus widget until a window is active, so the focus checks and
        // key clicks below have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(QApplication::focusWidget(), edit(dlg, 1005));
        for (int i = 0; i < typed.size(); ++i) {
            // The focus widget is looked up again at each step, so the values reach the right
            // outputs just when the Tab order is 1005, 1006, 1007, 1008.
            if (i > 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), typed[i]);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QVERIFY(boxes.texts().isEmpty());
    QCOMPARE(result, IDOK);
    // Runs over the expected values alone; in the single value rows the other three locations were
    // not given to the dialog.
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(out[i], values[i]);
}

void TestSubDialog::cancelLeavesOutputsAlone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << QStringLiteral("button");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("cancel after a rejected OK") << QStringLiteral("rejected");
}

void TestSubDialog::cancelLeavesOutputsAlone()
{
    QFETCH(QString, how);
    MessageBoxRecorder boxes;
    double q = UNTOUCHED, p = UNTOUCHED, t = UNTOUCHED, ts = UNTOUCHED;
    // The flow mode is left at 0 here, so the rejected row expects the flow rejection from the
    // four output locations alone.
    SubDialog dlg(&q, &p, &t, &ts);
    const int result = runModal(dlg, [&] {
        // 0.5 passes the 0 to 1000 range but is below 1, so pressing OK leads to the rejection and
        // not to a message box. The other three rows leave without pressing OK.
        edit(dlg, 1005)->setText(QStringLiteral("0.5"));
        edit(dlg, 1006)->setText(QStringLiteral("50"));
        if (how == QLatin1String("button")) {
            QTest::mouseClick(dlg.m_cancelButton, Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(edit(dlg, 1005), Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            dlg.close();
        } else {
            QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
            // The click is handled before mouseClick returns, so the outcome of OK can be checked
            // at once.
            QVERIFY(dlg.isVisible());
            QCOMPARE(controlText(dlg, 1028), SubDialog::REJECTION_HINT);
            // The entries stay for another try.
            QCOMPARE(edit(dlg, 1005)->text(), QStringLiteral("0.5"));
            QTest::mouseClick(dlg.m_cancelButton, Qt::LeftButton);
        }
    });
    QCOMPARE(result, IDCANCEL);
    QVERIFY(boxes.calls().isEmpty());
    if (how == QLatin1String("rejected")) {
        // Written by the rejected OK; callers never read them after Cancel.
        QCOMPARE(q, 0.5);
        QCOMPARE(p, 50.0);
    } else {
        QCOMPARE(q, UNTOUCHED);
        QCOMPARE(p, UNTOUCHED);
    }
}

// The caller's check sees the copied values and, on a refusal, the dialog
// stays open with the rejection hint instead of ending.
void TestSubDialog::refusedByCaller()
{
    MessageBoxRecorder boxes;
    double out = UNTOUCHED;
    SubDialog dlg(&out, nullptr, nullptr, nullptr);
    QList<double> seen;
    // Reads the output variable itself, not the box, so it works just because the dialog copies
    // the values before calling the check.
    dlg.m_acceptCheck = [&] {
        seen << out;
        return out < 700;
    };
    const int result = runModal(dlg, [&] {
        // 700 is within 0 to 1000, so the dialog's own checks pass and the refusal comes from the
        // callback, whose limit excludes 700 itself.
        edit(dlg, 1005)->setText(QStringLiteral("700"));
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QCOMPARE(controlText(dlg, 1028), SubDialog::REJECTION_HINT);
        edit(dlg, 1005)->setText(QStringLiteral("20.9"));
        QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    });
    QCOMPARE(result, IDOK);
    // Two entries for two presses of OK: the check runs once per press, and the second value
    // replaced the first.
    QCOMPARE(seen, (QList<double>{700, 20.9}));
    QVERIFY(boxes.calls().isEmpty());
}

// With the application's face installed, the dialog, the hint's panel,
// the inside of the group box and the fringe of the buttons are one colour.
void TestSubDialog::oneFaceColour()
{
    const QPalette standard = QApplication::palette();
    // Comes before the dialog is built, so that its controls take their colours from the new
    // application palette.
    InstallFaceColour();
    double out = 0;
    SubDialog dlg(&out, nullptr, nullptr, nullptr);
    dlg.m_hint = QStringLiteral("   仪器");
    dlg.OnInitDialog();
    // Renders the dialog without showing it. The points below come from widget geometry, so they
    // match image pixels at a device pixel ratio of 1.
    const QImage image = dlg.grab().toImage();
    // Restored before the checks, since a failing one returns at once and would leave the changed
    // palette in place for the rest of the program.
    QApplication::setPalette(standard);

    const QRect hint = FindControl(&dlg, 1028)->geometry();
    const QRect group = FindControl(&dlg, 1029)->geometry();
    const QRect ok = FindControl(&dlg, IDOK)->geometry();
    // Each point avoids text and frames. For the group box at (11, 158), 378 by 71, the last row
    // is 228, so the sample is taken at (15, 224), just inside the lower left corner.
    const std::pair<const char *, QPoint> places[] = {
        {"dialog", QPoint(2, 2)},
        {"hint panel", hint.bottomRight() - QPoint(2, 2)},
        {"group box", QPoint(group.left() + 4, group.bottom() - 4)},
        {"button fringe", ok.topLeft()},
    };
    for (const auto &[name, at] : places)
        QVERIFY2(image.pixelColor(at) == QColor(236, 233, 216), name);
}

// Supplies main() with an application object and runs the slots. The moc output has to be included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSubDialog)
#include "tst_subdialog.moc"
