// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session/StopSignals.h"

#include <QObject>

class QDialog;

// Ends the main window on SIGINT, SIGTERM and SIGHUP exactly as its close
// box does, so that its destruction closes the port (and its lock) and the
// identification socket: every box or dialog open above the window is
// cancelled first, innermost first, so that their loops unwind, then the
// window itself. A stop that comes before the window runs closes it as
// soon as it shows.
class ShutdownOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownOnSignal(QObject *parent = nullptr);
    ~ShutdownOnSignal() override;

    // False with a reason in error when the handlers cannot be set up.
    bool install(QDialog &window, QString &error);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stop();

    StopSignals m_signals;
    QDialog *m_window = nullptr;
};
