// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TemplateDialog.h"

#include "platform/DataExchange.h"

#include <QKeyEvent>
#include <QPointer>

namespace {
// A QPointer turns null when the window is destroyed, so exec() finds no owner then instead of a
// dangling pointer.
QPointer<QWidget> &mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

TemplateDialog::TemplateDialog(QWidget *parent) : QDialog(parent)
{
}

void TemplateDialog::SetMainWindow(QWidget *window)
{
    mainWindow() = window;
}

int TemplateDialog::exec()
{
    QWidget *owner = mainWindow();
    // A dialog that already has a parent keeps it, and a hidden main window is not taken as owner.
    if (!parentWidget() && owner && owner != this && owner->isVisible())
        setParent(owner, windowFlags());
    return QDialog::exec();
}

bool TemplateDialog::UpdateData(bool saveAndValidate)
{
    DataExchange dx(this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.failed();
}

void TemplateDialog::OnOK()
{
    // Qualified on purpose: the override of accept() calls OnOK(), so a plain accept() here would
    // recurse without end. OnCancel() does the same with reject(). When a check fails, the dialog
    // stays open.
    if (UpdateData(true))
        QDialog::accept();
}

void TemplateDialog::OnCancel()
{
    QDialog::reject();
}

void TemplateDialog::accept()
{
    OnOK();
}

void TemplateDialog::reject()
{
    OnCancel();
}

void TemplateDialog::CreateFromTemplate(int templateId, const OwnerDrawFactory &ownerDraw)
{
    if (m_controlsCreated)
        return;
    // From here on a further call does nothing, even with a different templateId.
    m_controlsCreated = true;
    BuildDialog(this, DialogTemplate::load(templateId), ownerDraw);
}

void TemplateDialog::keyPressEvent(QKeyEvent *event)
{
    // Neither dialog has a default button that Qt would press instead.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnOK();
            return;
        case Qt::Key_Escape:
            OnCancel();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

std::optional<ControlColours> TemplateDialog::OnCtlColor(const QWidget *) const
{
    return std::nullopt;
}

void TemplateDialog::ColourControls()
{
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *control : children) {
        // A control without a choice is skipped, so colours applied by an earlier call stay on it.
        if (const std::optional<ControlColours> colours = OnCtlColor(control))
            ApplyControlColours(control, *colours);
    }
}
