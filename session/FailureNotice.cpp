// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/FailureNotice.h"

#include "session/Logging.h"

void FailureNotice::report(bool written, const QString &line)
{
    if (!written && !m_failing)
        qCWarning(lcRecords).noquote() << line;
    // A success clears the flag: fail, fail, success, fail prints two lines.
    m_failing = !written;
}
