// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/ControlColours.h"
#include "platform/DialogTemplate.h"

#include <QDialog>

class DataExchange;

// A dialog built from its template, as both of the program's dialogs are:
// the controls made once, the data exchanged through DoDataExchange, and
// Enter and Esc taken as OK and Cancel wherever the focus is.
class TemplateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TemplateDialog(QWidget *parent = nullptr);

    // The application's main window while it runs. A dialog built without
    // a parent is modal over it, as the framework's are: owned by it for
    // the time it runs, so that it centres on it and stays above it.
    static void SetMainWindow(QWidget *window);
    int exec() override;

    virtual void DoDataExchange(DataExchange &dx) = 0;
    // Load (false) or save and validate (true); false when a check failed.
    bool UpdateData(bool saveAndValidate);
    // OK: the values go back into the members and, if they pass, the
    // dialog ends with IDOK. Cancel ends it with nothing saved.
    virtual void OnOK();
    virtual void OnCancel();

    // Qt's ways to end a dialog (a default button, Esc, the close box)
    // come through here.
    void accept() override;
    void reject() override;

    // The one place where a dialog chooses a control's text and background
    // colours; nothing, the default, for a control that keeps the default
    // look.
    virtual std::optional<ControlColours> OnCtlColor(const QWidget *control) const;

protected:
    // The controls of the template, the first time only; owner-drawn
    // buttons are made by ownerDraw.
    void CreateFromTemplate(int templateId, const OwnerDrawFactory &ownerDraw);
    void keyPressEvent(QKeyEvent *event) override;
    // Every direct child given what OnCtlColor chooses for it, as the
    // palette it keeps; again whenever a choice may have changed. A group
    // box lies beneath the controls listed before it, so its fill covers
    // none of them.
    void ColourControls();

private:
    bool m_controlsCreated = false;
};
