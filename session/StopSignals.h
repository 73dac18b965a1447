// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP as a Qt signal: the handler only writes the
// signal's number into a pipe, and the event loop reads it from there, so
// that a program stopped this way ends cleanly outside the handler (the
// simulator removes its link, the tool closes its window).
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // False with a reason in error when the pipe or the handlers cannot be
    // set up. Only one instance may be installed at a time.
    bool install(QString &error);

Q_SIGNALS:
    void raised(int signalNumber);

private:
    static void onSignal(int signalNumber);
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
