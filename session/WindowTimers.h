// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QTimer;

// Timers by fixed id, as a window has them: arming an id again replaces
// it, a timer repeats until it is killed (every handler here kills its own
// first), and each expiry calls the handler with the id.
class WindowTimers : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(std::uintptr_t)>;

    // Precise timers keep the poll cycle's pace; coarse ones may fire a
    // little early or late, together with another wake-up of the process.
    explicit WindowTimers(Handler handler, QObject *parent = nullptr, Qt::TimerType type = Qt::PreciseTimer);
    ~WindowTimers() override;

    // Returns the id, which the caller stores.
    std::uintptr_t set(std::uintptr_t id, int milliseconds);
    // Killing an id that is not armed does nothing and returns false.
    bool kill(std::uintptr_t id);
    bool isArmed(std::uintptr_t id) const;
    int interval(std::uintptr_t id) const;
    void killAll();

private:
    Handler m_handler;
    Qt::TimerType m_type;
    std::map<std::uintptr_t, QTimer *> m_timers;
};
