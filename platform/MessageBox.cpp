// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/MessageBox.h"

#include "platform/CaptionRoom.h"
#include "platform/StaysRestored.h"

#include <QMessageBox>

namespace {
MessageBoxHook &hook()
{
    static MessageBoxHook instance;
    return instance;
}

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook newHook)
{
    hook() = std::move(newHook);
}

int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, MessageIcon icon)
{
    if (hook()) {
        hook()({owner, text, caption, icon});
        return IDOK;
    }
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::Ok, owner);
    MakeRoomForCaption(box);
    new StaysRestored(&box);
    box.exec();
    return IDOK;
}
