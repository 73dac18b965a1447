// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/MessageBox.h"

#include <QList>

// Takes the place of the real message box while it lives and keeps every
// call, so that no test ever blocks on a modal box.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();

    const QList<MessageBoxCall> &calls() const { return m_calls; }
    QStringList texts() const;
    void clear() { m_calls.clear(); }

private:
    QList<MessageBoxCall> m_calls;
};
