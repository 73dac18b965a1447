// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

#include <cstdio>

class QSocketNotifier;

// Standard output as qelvo-cli's records go to it. A reader that goes away
// (the other end of a pipe closed) or a write that fails ends the run:
// EPIPE quietly, as SIGPIPE would, anything else with one line.
class StandardOutput : public QObject
{
    Q_OBJECT

public:
    explicit StandardOutput(QObject *parent = nullptr);

    // When standard output is a pipe: closed() as soon as its reader is
    // gone, even while nothing is being written.
    void watchReader();

    // One line on standard error, as every message of qelvo-cli reads:
    // "qelvo-cli: text".
    static void say(const QString &text);
    // The exit status of a write that failed with error; for any error but
    // EPIPE one line on standard error says what it was.
    static int failureStatus(int error);
    // Flushes out; 0 when all was written, else failureStatus().
    static int flush(std::FILE *out = stdout);

Q_SIGNALS:
    void closed();

private:
    QSocketNotifier *m_reader = nullptr;
};
