// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/CaptionRoom.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

void MakeRoomForCaption(QMessageBox &box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The icon and the three buttons, each about two lines high, and the
    // title bar's paddings.
    const int needed = metrics.horizontalAdvance(box.windowTitle()) + 10 * metrics.height();
    // The box's own width comes from its layout; its text label is the
    // widest thing in it.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(std::min(needed, 600));
}
