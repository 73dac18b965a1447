// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/DialogTemplate.h"

#include <QString>

class QWidget;

// One run of a dialog's data exchange: load (members to controls) or save
// (controls to members). In the save direction the first failure shows its
// prompt and stops the run: every later exchange call does nothing.
class DataExchange
{
public:
    DataExchange(QWidget *dialog, bool saveAndValidate);

    QWidget *dialog() const { return m_dialog; }
    bool saving() const { return m_saveAndValidate; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }
    // Whether the next call still has work to do.
    bool active() const { return !m_failed; }

private:
    QWidget *m_dialog;
    bool m_saveAndValidate;
    bool m_failed = false;
};

// Attaches the member to the control with that id (first run only).
template<typename T>
void DDX_Control(DataExchange &dx, int id, T *&member)
{
    if (dx.active() && member == nullptr)
        member = qobject_cast<T *>(FindControl(dx.dialog(), id));
}

void DDX_Text(DataExchange &dx, int id, QString &value);
void DDX_Text(DataExchange &dx, int id, double &value);
void DDX_CBString(DataExchange &dx, int id, QString &value);
// The range check of the value exchanged with control id; on a failure
// that control is given the focus, as FocusControl does.
void DDV_MinMaxDouble(DataExchange &dx, int id, double value, double minimum, double maximum);

// Gives a control the focus as a dialog does when it opens or when an
// entry was refused: an edit box with its whole text selected, so that
// what is typed next replaces it.
void FocusControl(QWidget *control);
// The same for the first control of the tab order that is shown, enabled
// and takes the focus by Tab.
void FocusFirstControl(QWidget *dialog);

// The caption of the exchange prompts: the executable's base name.
QString ApplicationTitle();
