// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/StandardOutput.h"

#include "cli/ExitStatus.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

StandardOutput::StandardOutput(QObject *parent) : QObject(parent) {}

void StandardOutput::watchReader()
{
    struct stat info{};
    if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
    // The writing end of a pipe never turns readable: the poll that a read
    // notifier makes on it wakes only with POLLERR, once no reader is left.
    m_reader = new QSocketNotifier(STDOUT_FILENO, QSocketNotifier::Read, this);
    connect(m_reader, &QSocketNotifier::activated, this, [this] {
        pollfd out{STDOUT_FILENO, 0, 0};
        if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP))) {
            m_reader->setEnabled(false);
            Q_EMIT closed();
        }
    });
}

void StandardOutput::say(const QString &text)
{
    std::fprintf(stderr, "qelvo-cli: %s\n", qPrintable(text));
    std::fflush(stderr);
}

int StandardOutput::failureStatus(int error)
{
    if (error == EPIPE)
        return ExitStatus::OutputClosed;
    say(QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    return ExitStatus::OutputFailed;
}

int StandardOutput::flush(std::FILE *out)
{
    errno = 0;
    if (std::fflush(out) == 0 && !std::ferror(out))
        return ExitStatus::Success;
    return failureStatus(errno ? errno : EIO);
}
