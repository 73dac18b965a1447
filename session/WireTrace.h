// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/FailureNotice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdint>

// --trace FILE: every write that left and every read that took bytes, one
// line each in the simulator's --log format, with milliseconds since the
// trace was opened. Each line is flushed as it is written.
class WireTrace
{
public:
    explicit WireTrace(const QString &path);

    // Creates or empties the file; the reason goes to error.
    bool open(QString &error);
    void bytes(bool received, const QByteArray &data);

private:
    QFile m_file;
    QElapsedTimer m_clock;
    FailureNotice m_failure;
};
