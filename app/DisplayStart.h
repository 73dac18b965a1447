// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Starting the window system without a paragraph of plugin names and an
// abort. While an object of this class lives, Qt's platform messages are
// held back; should the platform fail to start, one line saying so goes to
// standard error and the process ends with status 1. Once it is gone, what
// it held back is passed on, unless passOn is false. The platform starts
// with the window's images sent over the X connection (see
// imagesOverTheConnection).
class DisplayStart
{
public:
    explicit DisplayStart(bool passOn = true);
    ~DisplayStart();
    DisplayStart(const DisplayStart &) = delete;
    DisplayStart &operator=(const DisplayStart &) = delete;

    // Why no window can open, judged from the command line (argv[0]
    // included) and the environment before Qt is asked; empty when a
    // display may be there. A platform that needs none (offscreen, a
    // framebuffer) or one named on the command line is left to Qt.
    static QString missingDisplay(const QStringList &arguments, const QProcessEnvironment &environment);

    // The line for a platform that failed, from the messages Qt gave.
    static QString failureLine(const QStringList &messages);

private:
    // Sets the platform's choice for this start only, where the user has
    // made none; the destructor takes it back.
    void imagesOverTheConnection();
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
    bool m_passOn;
    bool m_imagesChosen = false; // QT_XCB_NO_MITSHM set here
};
