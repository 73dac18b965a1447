// SPDX-License-Identifier: GPL-3.0-or-later

// The command line's check of calibration values against the dialog's own:
// the same texts typed into the dialog and given to CheckPointEntries must
// be refused with the same message, or accepted with the same v.

#include "calibration/SubDialog.h"
#include "platform/DialogTemplate.h"
#include "protocol/PointEntryCheck.h"
#include "support/MessageBoxRecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {
// Types each row's texts into a real SubDialog and gives the same texts to CheckPointEntries, then
// compares the two results. typeIntoDialog collects the dialog's side in a DialogOutcome, reading
// message and focus while the dialog is still open. sameAsTheDialog requires the same acceptance
// and message of the check, the same v where the dialog accepted, and the same refused entry where
// a message box left the focus on an entry box.
struct DialogOutcome
{
    bool accepted = false;
    QString message; // the message box's text, or the rejection hint
    int focused = -1; // the entry box with the focus after a message box
    std::optional<std::int32_t> v;
};

// The dialog as AskCalibrationPoint sets it up, the texts typed, OK pressed.
DialogOutcome typeIntoDialog(const CalibrationProcedure &procedure, const QStringList &texts)
{
    // A procedure with MAX_POINT_VALUES values gets all four pointers and the flow mode; any other
    // gets the first pointer alone, and its rows carry one text.
    const bool flow = procedure.values.size() == MAX_POINT_VALUES;
    PointValues values{};
    SubDialog dlg(&values[0], flow ? &values[1] : nullptr, flow ? &values[2] : nullptr, flow ? &values[3] : nullptr);
    if (flow)
        dlg.m_flowMode = 1;
    DialogOutcome outcome;
    // The dialog holds pointers into values, so this converts what it has stored there by the time
    // it asks. An empty v refuses the entry.
    dlg.m_acceptCheck = [&] {
        outcome.v = procedure.convert(values);
        return outcome.v.has_value();
    };
    MessageBoxRecorder boxes;
    // DoModal returns only once the dialog is closed, so the typing is queued beforehand and runs
    // inside the dialog's own event loop.
    QTimer::singleShot(0, &dlg, [&] {
        // The entry boxes have consecutive ids from 1005, so the fourth text goes to 1008.
        for (qsizetype i = 0; i < texts.size(); ++i)
            qobject_cast<QLineEdit *>(FindControl(&dlg, 1005 + int(i)))->setText(texts[i]);
        dlg.OnOK();
        // A message box's text goes before the hint, which counts only when the dialog stayed open
        // without a box. When OK closes the dialog without a box, message stays empty.
        if (!boxes.texts().isEmpty()) {
            outcome.message = boxes.texts().constFirst();
            for (int i = 0; i < MAX_POINT_VALUES; ++i) {
                if (dlg.focusWidget() == FindControl(&dlg, 1005 + i))
                    outcome.focused = i;
            }
        }
        else if (dlg.isVisible())
            outcome.message = dlg.m_hint;
        // A refused dialog is still open here; without done() DoModal would not return and the
        // test would hang.
        if (dlg.isVisible())
            dlg.done(IDCANCEL);
    });
    outcome.accepted = dlg.DoModal() == IDOK;
    return outcome;
}
} // namespace

class TestCliEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheDialog_data();
    void sameAsTheDialog();
};

void TestCliEntries::sameAsTheDialog_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("texts");
    const auto row = [](const char *name, int channel, const QStringList &texts) {
        QTest::newRow(name) << channel << texts;
    };
    row("oxygen accepted", CH_OXYGEN, {"20.9"});
    row("oxygen with blanks", CH_OXYGEN, {"  20.9  "});
    row("oxygen exponent", CH_OXYGEN, {"2.09e1"});
    row("oxygen hex float", CH_OXYGEN, {"0x1p4"});
    row("oxygen empty", CH_OXYGEN, {""});
    row("oxygen decimal comma", CH_OXYGEN, {"20,9"});
    row("oxygen trailing text", CH_OXYGEN, {"20.9%"});
    row("oxygen nan", CH_OXYGEN, {"nan"});
    row("oxygen too high", CH_OXYGEN, {"1000.5"});
    row("oxygen bound", CH_OXYGEN, {"1000"});
    row("oxygen frame overflow", CH_OXYGEN, {"900"});
    row("oxygen negative", CH_OXYGEN, {"-1"});
    row("temperature negative", CH_TEMPERATURE, {"-5"});
    row("pressure accepted", CH_PRESSURE, {"101.3"});
    row("flow accepted", CH_FLOW, {"50", "101.3", "25", "20"});
    row("flow refused", CH_FLOW, {"0.9", "101.3", "25", "20"});
    row("flow pressure zero", CH_FLOW, {"50", "0.5", "25", "20"});
    row("flow temperature low", CH_FLOW, {"50", "101.3", "-101", "20"});
    // Two unreadable entries in one row: the message and the refused entry show which is looked at
    // first, so the order of the checks is compared too.
    row("flow temperature read before pressure", CH_FLOW, {"50", "x", "y", "20"});
    row("flow pressure range before temperature", CH_FLOW, {"50", "2000", "-500", "20"});
    row("flow standard temperature unchecked", CH_FLOW, {"50", "101.3", "25", "-5000"});
    row("flow standard temperature unreadable", CH_FLOW, {"50", "101.3", "25", "abc"});
    row("flow first out of range", CH_FLOW, {"1001", "x", "y", "z"});
}

void TestCliEntries::sameAsTheDialog()
{
    QFETCH(int, channel);
    QFETCH(QStringList, texts);
    const CalibrationProcedure &procedure = *ProcedureOf(channel);
    const DialogOutcome dialog = typeIntoDialog(procedure, texts);
    const PointEntryCheck check = CheckPointEntries(procedure, texts);
    QCOMPARE(check.accepted(), dialog.accepted);
    QCOMPARE(check.message, dialog.message);
    if (dialog.accepted)
        QCOMPARE(check.v, dialog.v);
    // A refused entry: the box the dialog gives the focus to.
    if (dialog.focused >= 0)
        QCOMPARE(check.refusedEntry, dialog.focused);
}

QTEST_MAIN(TestCliEntries)
#include "tst_cli_entries.moc"
