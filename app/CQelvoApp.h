// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>

#include <functional>

class CQelvoDlg;

// The application object: owns the QApplication and runs the main window.
// Qt needs argc and argv for it, so main() creates it rather than a global.
class CQelvoApp
{
public:
    CQelvoApp(int &argc, char **argv);

    // Runs the main window modally; always false, so that no message loop
    // of the application's own follows.
    bool InitInstance();

    QApplication &application() { return m_application; }
    // Called with the main window before it runs, to hook up what follows
    // it (journal, record, trace, trend).
    std::function<void(CQelvoDlg &)> m_attach;
    CQelvoDlg *m_pMainWnd = nullptr;

    // The per-user profile key. Nothing is ever read or written under it.
    static constexpr const char *PROFILE_KEY = "应用程序向导生成的本地应用程序";

private:
    QApplication m_application;
};
