// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class VirtualDesktop;

// A screen reader's view of a program on the virtual desktop: a session
// bus of its own, on which the accessibility bus and its registry start as
// on a desktop, and a client of AT-SPI (pyatspi, as screen readers use it)
// that reads the program's objects and hears their changes.
class ScreenReader
{
public:
    explicit ScreenReader(const VirtualDesktop &desktop);
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // False with a reason when the bus or the client cannot be had.
    bool start(QString &error);
    // The desktop's environment with this bus, for a program to be read;
    // its accessibility is on as with a screen reader running.
    QProcessEnvironment environment() const;

    // Every object of the program's windows now (see screen-reader.py).
    QJsonArray objects(qint64 pid) const;
    // The first object of that window, name and role that has a text (a
    // caption beside a lamp has its name, and none); empty where none.
    QJsonObject find(qint64 pid, const QString &window, const QString &name, const QString &role) const;

    // Starts hearing the program's text and blinking changes; true once
    // the client listens.
    bool listen(qint64 pid);
    // What has been heard so far, a JSON object each.
    QList<QJsonObject> heard();

private:
    QProcessEnvironment clientEnvironment() const;

    const VirtualDesktop &m_desktop;
    QProcess m_bus;
    QString m_address;
    QProcess m_listener;
    QList<QJsonObject> m_heard;
};
