// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortWatcher.h"

#include "session/MyCom.h"

#include <QFileInfo>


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

} // namespace

PortWatcher::PortWatcher(MyCom &com, std::int32_t baud, QObject *parent)
    : QObject(parent)
    , m_com(com)
    , m_baud(baud)
    , m_timer(this) // a child, so that its looks can be followed
{
    m_timer.setInterval(CHECK_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::check);
    m_timer.start();
}

void PortWatcher::check()
{
    if (m_com.isOpen()) {
        // Some devices leave no error behind, only their path goes.
        if (!present(m_com.devicePath()))
            m_com.LoseCom(QStringLiteral("its path is gone"));
        return;
    }
    if (!m_com.isLost() || !present(m_com.devicePath())) {
        m_refused.clear();
        return;
    }
    const QString refusal = m_com.reopenRefusal();
    if (!refusal.isEmpty()) {
        if (refusal != m_refused) {
            m_refused = refusal;
            Q_EMIT refused(refusal);
        }
        return;
    }
    m_refused.clear();
    // A device that is back but cannot be opened yet (its permissions not
    // set yet, say) is tried again at the next look.
    if (!m_com.ReopenCom(m_baud))
        return;
    Q_EMIT back();
}
