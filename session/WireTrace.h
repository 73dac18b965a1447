// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/AppendFile.h"
#include "session/FailureNotice.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

// --trace FILE: every write that left and every read that took bytes, one
// line each in the simulator's --log format, with milliseconds since the
// trace was opened. Each line goes out whole with one write; a FIFO that
// is full or lost its reader fails like a full disk.
class WireTrace
{
public:
    explicit WireTrace(const QString &path);

    // Creates or empties the file, without blocking; the reason goes to
    // error. A FIFO that no one reads yet fails with noReader() true.
    bool open(QString &error);
    bool noReader() const { return m_file.noReader(); }
    void bytes(bool received, const QByteArray &data);

private:
    AppendFile m_file;
    QElapsedTimer m_clock;
    FailureNotice m_failure;
};
