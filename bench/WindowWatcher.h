// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;
class QSocketNotifier;

// Tells when top-level windows are mapped and unmapped on the X server the
// benchmark runs on: the moment a window is shown, as the server sees it.
// There is no window manager under xvfb-run, so every top-level window is
// a child of the root window.
class WindowWatcher : public QObject {
    Q_OBJECT

public:
    // Times are nanoseconds on clock.
    explicit WindowWatcher(const QElapsedTimer &clock, QObject *parent = nullptr);
    ~WindowWatcher() override;

    bool isConnected() const { return m_connection != nullptr; }
    // Reads what the server has sent so far; the notifier does it too, but
    // a caller about to wait may want the latest.
    void drain();

Q_SIGNALS:
    void mapped(std::uint32_t window, qint64 atNs);
    void unmapped(std::uint32_t window, qint64 atNs);

private:
    const QElapsedTimer &m_clock;
    xcb_connection_t *m_connection = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
