// SPDX-License-Identifier: GPL-3.0-or-later

#include "bench/WindowWatcher.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

// Turns the X server's map and unmap events for children of the root window into Qt signals,
// stamped from the caller's clock. The constructor opens a connection of its own and asks for
// those events; the socket notifier then runs drain() whenever the connection has data. If
// connecting or finding the screen fails, m_connection stays null, and drain() and the destructor
// then do nothing.
WindowWatcher::WindowWatcher(const QElapsedTimer &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect does not return null on failure but a connection in an error state, which still
    // has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screens.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    m_connection = connection;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowWatcher::drain);
}

WindowWatcher::~WindowWatcher()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void WindowWatcher::drain()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // Taken for each event as it is read, so a late drain() gives a late time.
        const qint64 now = m_clock.nsecsElapsed();
        switch (event->response_type & 0x7F) {
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            // Override-redirect windows, such as menus and tooltips, are left out.
            if (!map->override_redirect)
                Q_EMIT mapped(map->window, now);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            Q_EMIT unmapped(reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window, now);
            break;
        default:
            break;
        }
        // xcb hands over each event as malloc'd memory that the caller frees.
        std::free(event);
    }
}
