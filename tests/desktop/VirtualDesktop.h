// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A virtual X screen with a real window manager (Xvfb on a display it
// picks itself, openbox with its stock settings), and what a person does
// on it: keys and text into whatever has the focus, clicks where the
// pointer is, and the window manager's own view of a window read back.
class VirtualDesktop
{
public:
    VirtualDesktop();
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop &) = delete;
    VirtualDesktop &operator=(const VirtualDesktop &) = delete;

    // False with a reason in error when a program is missing or the screen
    // or the window manager does not come up.
    bool start(QString &error);
    // The system's environment with this display.
    QProcessEnvironment environment() const;

    // The visible windows of process pid whose name matches the regular
    // expression, as xdotool finds them; empty when there is none.
    QStringList windows(qint64 pid, const QString &name) const;
    QString activeWindow() const;
    // Polls until the process has such a window and it has the focus; the
    // window, or empty at the time-out.
    QString waitForActiveWindow(qint64 pid, const QString &name, int timeoutMs = 10000) const;
    // xprop's WM_STATE and _NET_WM_STATE of the window, as it prints them.
    QString windowState(const QString &window) const;
    // Starts xprop printing both again at every change, a line each, until
    // the process is ended; every state the window passes through is seen,
    // however briefly it holds.
    void watchWindowState(QProcess &watcher, const QString &window) const;

    bool type(const QString &text) const;
    bool key(const QStringList &keys) const;
    // Moves the pointer to a point of the window's client area and clicks.
    bool click(const QString &window, QPoint at) const;

    // What the window's client area shows now, read back from the X
    // server; a null image when it cannot be read.
    QImage grab(const QString &window) const;
    // Where the window's client area is on the screen, as the X server
    // has it; null when it cannot be read.
    QRect geometry(const QString &window) const;
    // Minimises the window as its title bar's button would.
    bool minimise(const QString &window) const;

    // The X server goes, as a display does that is switched off or whose
    // remote link drops; the window manager with it.
    void stopServer();

    // Runs a program on this display to its end; its standard output, or
    // a null array when it failed.
    QByteArray run(const QString &program, const QStringList &arguments) const;

private:
    QString m_display;
    QTemporaryDir m_home; // the window manager's own settings stay out
    QProcess m_server;
    QProcess m_windowManager;
};

// Calls done() every 20 ms until it holds or the time is up.
bool pollUntil(const std::function<bool()> &done, int timeoutMs = 10000);
