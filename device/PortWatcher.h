// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class MyCom;

// Notices when the open device goes away and opens it again when the same
// path is back. It looks once a second: while the port is open, whether its
// path is still there; while it is lost, whether it can be opened again.
// A failed attempt shows nothing; opening or closing any port by hand ends
// the wait.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    PortWatcher(MyCom &com, std::int32_t baud, std::function<void()> reopened, QObject *parent = nullptr);

    static constexpr int CHECK_INTERVAL_MS = 1000;

private:
    void check();
    void lost(const QString &reason);

    MyCom &m_com;
    std::int32_t m_baud;
    std::function<void()> m_reopened;
    QTimer m_timer;
};
