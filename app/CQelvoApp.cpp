// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CQelvoApp.h"

#include "app/CQelvoDlg.h"
#include "app/RunRecorders.h"
#include "session/Logging.h"
#include "ui/FaceColour.h"
#include "ui/FontSubstitutes.h"

#ifdef Q_OS_UNIX
#include "app/ShutdownOnSignal.h"

#endif

CQelvoApp::CQelvoApp(int &argc, char **argv)
    : m_application(argc, argv)
{
    QApplication::setApplicationVersion(QStringLiteral(QELVO_VERSION));
    // A Wayland desktop finds the window's entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("qelvo"));
}

bool CQelvoApp::InitInstance()
{
    // 1. OLE initialisation: Qt has no OLE; nothing to do.
    // 2. Common control classes: Qt's widgets need no registration.
    // 3. The base start-up: QApplication is already running.
    // 4. Control container: no ActiveX controls on Linux; nothing to do.
    // 5. The profile key; the organisation name is where Qt keeps it.
    QCoreApplication::setOrganizationName(QString::fromUtf8(PROFILE_KEY));
    // The stand-in faces for the Chinese and Western fonts of the window.
    InstallFontSubstitutes();
    // One face colour for the windows, the buttons and the hint panels.
    InstallFaceColour();

    // 6. The main window, run modally. Stopped by a signal, it ends as on
    // its close box; the handlers outlive the window, so that a signal
    // during its destruction waits in the pipe.
#ifdef Q_OS_UNIX
    ShutdownOnSignal shutdown;
#endif
    CQelvoDlg dialog;
#ifdef Q_OS_UNIX
    QString error;
    if (!shutdown.install(dialog, error))
        qCWarning(lcSession).noquote() << error;
#endif
    if (m_recorders)
        m_recorders->attach(dialog);
    TemplateDialog::SetMainWindow(&dialog);
    dialog.DoModal();
    TemplateDialog::SetMainWindow(nullptr);
    // 7. Leaving this scope destroys the window object, which closes the port.
    return false;
}
