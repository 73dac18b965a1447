// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/MessageBoxRecorder.h"

#include <QStringList>

// Installs a hook that appends to this object's list; the hook holds its address, so the
// destructor must take it out again.
MessageBoxRecorder::MessageBoxRecorder()
{
    SetMessageBoxHook([this](const MessageBoxCall &call) { m_calls.append(call); });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    SetMessageBoxHook({});
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList result;
    for (const MessageBoxCall &call : m_calls)
        result << call.text;
    return result;
}
