// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>

class RunRecorders;

// The application object: owns the QApplication and runs the main window.
// Qt needs argc and argv for it, so main() creates it rather than a global.
class CQelvoApp
{
public:
    CQelvoApp(int &argc, char **argv);

    // Runs the main window modally; always false, so that no message loop
    // of the application's own follows.
    bool InitInstance();

    // What follows the main window (journal, record, trace, trend), hooked
    // up to it before it runs; none when null.
    RunRecorders *m_recorders = nullptr;

    // The per-user profile key. Nothing is ever read or written under it.
    static constexpr const char *PROFILE_KEY = "应用程序向导生成的本地应用程序";

private:
    QApplication m_application;
};
