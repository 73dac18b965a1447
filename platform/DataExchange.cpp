// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DataExchange.h"

#include "platform/MessageBox.h"
#include "protocol/EntryMessages.h"
#include "protocol/NumberParse.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {
// The counterpart of SetControlText, with combo boxes added. A null control gives an empty string,
// so saving from an id the dialog lacks clears a text member.
QString controlText(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    return control ? control->windowTitle() : QString();
}
} // namespace

DataExchange::DataExchange(QWidget *dialog, bool saveAndValidate)
    : m_dialog(dialog)
    , m_saveAndValidate(saveAndValidate)
{
}

QString ApplicationTitle()
{
    // Only the last suffix goes: tool.1.exe gives tool.1.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void DDX_Text(DataExchange &dx, int id, QString &value)
{
    if (!dx.active())
        return;
    QWidget *control = FindControl(dx.dialog(), id);
    if (dx.saving())
        value = controlText(control);
    else
        SetControlText(control, value);
}

// On saving, the member changes only once the text parses. A refused entry leaves it as it was and
// fails the run, so a range check called afterwards does not test the old value.
void DDX_Text(DataExchange &dx, int id, double &value)
{
    if (!dx.active())
        return;
    QWidget *control = FindControl(dx.dialog(), id);
    if (!dx.saving()) {
        SetControlText(control, FormatNumber(value));
        return;
    }
    const std::optional<double> number = ReadNumber(controlText(control));
    if (!number) {
        ShowMessageBox(dx.dialog(), NotANumberMessage(), ApplicationTitle(), MessageIcon::None);
        FocusControl(control);
        dx.fail();
        return;
    }
    value = *number;
}

void DDX_CBString(DataExchange &dx, int id, QString &value)
{
    if (!dx.active())
        return;
    auto *combo = qobject_cast<QComboBox *>(FindControl(dx.dialog(), id));
    if (!combo)
        return;
    if (dx.saving()) {
        value = combo->currentText();
        return;
    }
    // Select the first item that begins with the text, without telling
    // anyone: a selection made here is not a selection change.
    const QSignalBlocker quiet(combo);
    // The first match in list order wins, even over an exact one further down: with items 10 and
    // 1, the value 1 selects 10.
    const int index = combo->findText(value, Qt::MatchStartsWith);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setEditText(value);
}

// Call it after the DDX_Text that fills the value. Both limits are allowed: between 0 and 5, 5
// passes and 5.1 is refused. NaN fails both comparisons, so it is refused too.
void DDV_MinMaxDouble(DataExchange &dx, int id, double value, double minimum, double maximum)
{
    if (!dx.active() || !dx.saving())
        return;
    if (value >= minimum && value <= maximum)
        return;
    ShowMessageBox(dx.dialog(), OutOfRangeMessage({minimum, maximum}), ApplicationTitle(), MessageIcon::Warning);
    FocusControl(FindControl(dx.dialog(), id));
    dx.fail();
}

void FocusControl(QWidget *control)
{
    if (!control)
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->selectAll();
    control->setFocus();
}

void FocusFirstControl(QWidget *dialog)
{
    // The focus chain is a ring through the dialog, so coming back to it ends the walk.
    for (QWidget *w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
        // isVisibleTo can hold before the dialog itself is shown, when isVisible is still false
        // for its children. Edit boxes that BuildDialog made click-only lack the Tab bit and are
        // passed over.
        if (w->isVisibleTo(dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            FocusControl(w);
            return;
        }
    }
}
