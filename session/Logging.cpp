// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/Logging.h"

#include <cstdio>
#include <cstdlib>

// Defines the logging categories, on from info up, and routes every Qt message through one handler
// that formats it and flushes it to standard error.
Q_LOGGING_CATEGORY(lcPort, "qelvo.port", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "qelvo.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecords, "qelvo.records", QtInfoMsg)

namespace {
void toStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = qFormatLogMessage(type, context, message);
    // A null line means the pattern left nothing to print, so not even a newline is written.
    if (line.isNull())
        return;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}
} // namespace

void InstallLogging(const QString &program)
{
    qSetMessagePattern(program + QStringLiteral(": %{message}"));
    qInstallMessageHandler(toStandardError);
}
