// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sim/FrameParser.h"
#include "sim/Instrument.h"
#include "sim/SimulatorOptions.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdio>

class PseudoTerminal;
class QSocketNotifier;

// Serves the instrument on the pty: cuts what the tool sends into frames,
// answers after the latency, applies the faults asked for and writes the
// log.
class SimulatorServer : public QObject
{
    Q_OBJECT

public:
    // The clock starts here; log lines go to log when options.log is set.
    SimulatorServer(const SimulatorOptions &options, PseudoTerminal &line, std::FILE *log,
                    QObject *parent = nullptr);

Q_SIGNALS:
    // The line cannot be read any more.
    void failed();

private:
    void readLine();
    void received(QByteArrayView frame);
    void send(QByteArray reply);
    void writeLog(bool received, QByteArrayView bytes);
    void writeNoise();

    SimulatorOptions m_options;
    PseudoTerminal &m_line;
    std::FILE *m_log;
    QSocketNotifier *m_notifier;
    QElapsedTimer m_clock;
    FrameParser m_parser;
    Instrument m_instrument;
    int m_repliesSent = 0;
    qint64 m_noiseSent = 0;
};
