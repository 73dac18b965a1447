// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SimulatorLauncher.h"

#include "session/PortList.h"
#include "session/ReleaseOnExit.h"
#include "session/SimulatedDevice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {
constexpr int START_TIMEOUT_MS = 5000;
constexpr int STOP_TIMEOUT_MS = 3000;

void Forward(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
} // namespace

SimulatorLauncher::SimulatorLauncher() = default;

SimulatorLauncher::~SimulatorLauncher()
{
    stop();
}

bool SimulatorLauncher::start(const QStringList &arguments, QString &error)
{
    stop();
    m_argumentsRefused = false;
    m_directory = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qelvo-XXXXXX"));
    if (!m_directory->isValid()) {
        error = QStringLiteral("no private directory: %1").arg(m_directory->errorString());
        m_directory.reset();
        return false;
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/qelvo-sim");
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    const QString link = m_directory->filePath(QStringLiteral("ttyQELVO"));
    m_process->setArguments(QStringList{QStringLiteral("--link"), link} + arguments);
    // Its error messages go straight to our terminal; its standard output
    // brings the device first, then the --log lines, which we pass on.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The simulator goes when we go, even when we are killed: the kernel
    // sends it SIGTERM, on which it removes its link and ends.
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
    });
#endif
    m_process->start();
    if (!m_process->waitForStarted(START_TIMEOUT_MS)) {
        error = QStringLiteral("%1: %2").arg(program, m_process->errorString());
        m_process.reset();
        m_directory.reset();
        return false;
    }

    const QDeadlineTimer deadline(START_TIMEOUT_MS);
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running
           && m_process->waitForReadyRead(int(deadline.remainingTime()))) {
    }
    const QByteArray first = m_process->canReadLine() ? m_process->readLine() : QByteArray();
    const QString device = QString::fromLocal8Bit(first).trimmed();
    if (device.isEmpty() || !QFileInfo(device).isAbsolute() || !QFileInfo::exists(device)) {
        // Not a device: --help or the like was asked for, or it failed.
        m_process->waitForFinished(STOP_TIMEOUT_MS);
        Forward(first + m_process->readAllStandardOutput());
        const bool answered = m_process->state() == QProcess::NotRunning
            && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        // It ends with status 2 on a command line it cannot read.
        m_argumentsRefused = m_process->state() == QProcess::NotRunning
            && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 2;
        if (answered)
            error.clear(); // it printed what was asked of it, --help say
        else if (m_argumentsRefused)
            error = QStringLiteral("qelvo-sim refused its arguments");
        else if (m_process->state() == QProcess::NotRunning)
            error = QStringLiteral("qelvo-sim ended without a device (exit code %1)").arg(m_process->exitCode());
        else
            error = QStringLiteral("qelvo-sim gave no device");
        stop();
        return false;
    }
    if (!SameDevice(link, device)) {
        error = QStringLiteral("qelvo-sim made no link to %1 at %2").arg(device, link);
        stop();
        return false;
    }
    m_devicePath = link;
    // Simulated, whatever the runtime folder lets it announce.
    SimulatedDevice::started(link);
    Forward(m_process->readAllStandardOutput());
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                     [process = m_process.get()] { Forward(process->readAllStandardOutput()); });
    // A simulator killed outright leaves its link behind, leading to a
    // terminal number that the next program to ask gets.
    QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), [link] {
        if (QFileInfo(link).isSymLink())
            QFile::remove(link);
    });
    ReleaseOnExit(this, [this] { stop(); }); // the simulator and its folder
    return true;
}

void SimulatorLauncher::stop()
{
    if (m_process) {
        QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(STOP_TIMEOUT_MS)) {
                m_process->kill();
                m_process->waitForFinished(STOP_TIMEOUT_MS);
            }
        }
        Forward(m_process->readAllStandardOutput());
        m_process.reset();
    }
    m_directory.reset();
    SimulatedDevice::ended(m_devicePath);
    m_devicePath.clear();
    ForgetOnExit(this);
}
