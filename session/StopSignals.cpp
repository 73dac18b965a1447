// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Carries stop signals from the handler to the event loop: onSignal() writes a byte, the notifier
// wakes readPipe(), and that emits raised(). The pipe is static because a signal handler gets no
// object pointer; -1 means that nothing is installed.
int s_pipe[2] = {-1, -1};
constexpr int HANDLED[] = {SIGINT, SIGTERM, SIGHUP};
} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent) {}

StopSignals::~StopSignals()
{
    if (s_pipe[0] < 0)
        return;
    // The default actions return before the pipe closes, or a late signal would write to a closed
    // descriptor.
    for (const int number : HANDLED)
        std::signal(number, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool StopSignals::install(QString &error)
{
    if (s_pipe[0] >= 0) {
        error = QStringLiteral("signal handlers already installed");
        return false;
    }
    // Without O_NONBLOCK a full pipe would hang the handler, and readPipe() would block once the
    // pipe is empty.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        s_pipe[0] = s_pipe[1] = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);

    struct sigaction action{};
    action.sa_handler = &StopSignals::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : HANDLED)
        ::sigaction(number, &action, nullptr);
    return true;
}

void StopSignals::onSignal(int signalNumber)
{
    // write() may change errno while the interrupted code is about to read it.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

void StopSignals::readPipe()
{
    char byte = 0;
    // One wake-up may cover several signals, so the pipe is drained.
    while (::read(s_pipe[0], &byte, 1) == 1)
        Q_EMIT raised(static_cast<unsigned char>(byte));
}
