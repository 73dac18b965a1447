// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/MessageBox.h"

#include "platform/CaptionRoom.h"
#include "platform/StaysRestored.h"

#include <QMessageBox>
#include <QPair>
#include <QSet>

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
    // A box runs an event loop of its own, in which the same event may
    // come again (a device pulled twice): the box already up says it.
    static QSet<QPair<QString, QString>> showing;
    const QPair<QString, QString> key{caption, text};
    if (showing.contains(key))
        return IDOK;
    showing.insert(key);
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::Ok, owner);
    MakeRoomForCaption(box);
    new StaysRestored(&box);
    box.exec();
    showing.remove(key);
    return IDOK;
}
