// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/MessageBox.h"

#include "platform/CaptionRoom.h"
#include "platform/StaysRestored.h"

#include <QFontMetrics>
#include <QLabel>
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

// The box gives a one-line text exactly its advance in the font's metrics;
// drawn hinted at a larger DPI or at a fractional scale, the face runs a
// pixel or two wider and its last stroke lands on the label's edge. Half
// an average character of room, which grows with the font, keeps it whole.
void makeRoomForText(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label || label->text().contains(QLatin1Char('\n')))
        return;
    const QFontMetrics metrics(label->font());
    const int needed = metrics.horizontalAdvance(label->text()) + (metrics.averageCharWidth() + 1) / 2;
    label->setMinimumWidth(qMax(label->minimumWidth(), qMin(needed, 600)));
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
    makeRoomForText(box);
    new StaysRestored(&box);
    box.exec();
    showing.remove(key);
    return IDOK;
}
