// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/WindowTimers.h"

#include <QTimer>

// Keeps one repeating QTimer per id in a map and passes the id to the one handler at each timeout.
// set() and killAll() both go through kill(), which alone takes entries out.
WindowTimers::WindowTimers(Handler handler, QObject *parent, Qt::TimerType type)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_type(type)
{
}

WindowTimers::~WindowTimers()
{
    killAll();
}

std::uintptr_t WindowTimers::set(std::uintptr_t id, int milliseconds)
{
    // emplace() keeps an entry that is already there, so without this the new timer would run out
    // of reach of kill().
    kill(id);
    auto *timer = new QTimer(this);
    timer->setTimerType(m_type);
    timer->setInterval(milliseconds);
    connect(timer, &QTimer::timeout, this, [this, id] {
        if (m_handler)
            m_handler(id);
    });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

bool WindowTimers::kill(std::uintptr_t id)
{
    const auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    QTimer *timer = it->second;
    m_timers.erase(it);
    timer->stop();
    // The handler may be running inside this timer's own timeout.
    timer->deleteLater();
    return true;
}

bool WindowTimers::isArmed(std::uintptr_t id) const
{
    return m_timers.count(id) != 0;
}

int WindowTimers::interval(std::uintptr_t id) const
{
    const auto it = m_timers.find(id);
    // -1 marks an id that is not armed, since 0 is a valid interval.
    return it == m_timers.end() ? -1 : it->second->interval();
}

void WindowTimers::killAll()
{
    // Each kill() erases the entry it is given, so begin() is taken afresh every round.
    while (!m_timers.empty())
        kill(m_timers.begin()->first);
}
