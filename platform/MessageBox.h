// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class MessageIcon { None, Information, Warning, Error };

// The one way the program shows a modal box with an OK button. Returns
// IDOK. A box with the same caption and text as one still open is not
// shown again: IDOK at once. Tests install a recorder in its place so that
// nothing blocks.
int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, MessageIcon icon);

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct MessageBoxCall
{
    QWidget *owner;
    QString text;
    QString caption;
    MessageIcon icon;
};

using MessageBoxHook = std::function<void(const MessageBoxCall &)>;

// Replaces the real box while a hook is set; pass an empty hook to restore.
void SetMessageBoxHook(MessageBoxHook hook);
