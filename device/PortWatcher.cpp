// SPDX-License-Identifier: GPL-3.0-or-later

#include "device/PortWatcher.h"

#include "device/MyCom.h"

#include <QFileInfo>

#include <cstdio>

namespace {
// On Windows a port name is no path: only opening it tells.
bool present(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    return QFileInfo::exists(path);
#endif
}

void say(const MyCom &com, const QString &what)
{
    std::fprintf(stderr, "qelvo: %s (%s) %s\n", qPrintable(com.portName()), qPrintable(com.devicePath()),
                 qPrintable(what));
}
} // namespace

PortWatcher::PortWatcher(MyCom &com, std::int32_t baud, std::function<void()> reopened, QObject *parent)
    : QObject(parent)
    , m_com(com)
    , m_baud(baud)
    , m_reopened(std::move(reopened))
{
    m_com.setLostHandler([this](const QString &reason) { lost(reason); });
    m_timer.setInterval(CHECK_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::check);
    m_timer.start();
}

void PortWatcher::lost(const QString &reason)
{
    say(m_com, QStringLiteral("is gone (%1); the tool waits for it to come back").arg(reason));
}

void PortWatcher::check()
{
    if (m_com.isOpen()) {
        // Some devices leave no error behind, only their path goes.
        if (!present(m_com.devicePath()))
            m_com.LoseCom(QStringLiteral("its path is gone"));
        return;
    }
    if (!m_com.isLost() || !present(m_com.devicePath()))
        return;
    // A device that is back but cannot be opened yet (its permissions not
    // set yet, say) is tried again at the next look.
    if (!m_com.ReopenCom(m_baud))
        return;
    say(m_com, QStringLiteral("is back; the tool talks to it again"));
    if (m_reopened)
        m_reopened();
}
