// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FailureNotice.h"

#include <cstdio>

// Prints only the first failure in a row; a successful write arms the notice again.
void FailureNotice::report(bool written, const QString &line)
{
    if (!written && !m_failing)
        std::fprintf(stderr, "qelvo: %s\n", qPrintable(line));
    m_failing = !written;
}
