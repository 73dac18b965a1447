// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

class MyCom;

// Notices when the open device goes away and opens it again when the same
// path is back with the same device behind it. It looks once a second:
// while the port is open, whether its path is still there; while it is
// lost, whether it can be opened again. A failed attempt says nothing; a
// device at the path that is not the one lost is left alone, and said once;
// opening or closing any port by hand ends the wait. It shows and prints
// nothing: the port's lost() and this watcher's back() and refused() say
// what happened.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    PortWatcher(MyCom &com, std::int32_t baud, QObject *parent = nullptr);

    static constexpr int CHECK_INTERVAL_MS = 1000;

Q_SIGNALS:
    // The lost device is open again.
    void back();
    // Something is at the lost device's path that is not taken for it, and
    // why; said again only when the reason changes.
    void refused(const QString &reason);

private:
    void check();

    MyCom &m_com;
    std::int32_t m_baud;
    QTimer m_timer;
    QString m_refused; // what was last said, while the same thing is there
};
