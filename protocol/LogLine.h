// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One line of the simulator's --log and of the tool's --trace:
// milliseconds since start, RX or TX, the bytes in upper-case hex separated
// by spaces, e.g. "1234 RX 02 88 03 73".
struct LogLine
{
    qint64 ms = 0;
    bool received = false; // RX; false: TX
    QByteArray bytes;

    // The line with its newline.
    QByteArray format() const;
    // Reads a line as format() writes it (trailing newline optional);
    // false for anything else.
    static bool parse(QByteArrayView line, LogLine &result);
};
