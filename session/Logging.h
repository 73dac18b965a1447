// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>
#include <QString>

// What the tool says on standard error, by the part that says it. Each is
// on from info up; QT_LOGGING_RULES silences or widens them, e.g.
// "qelvo.port.info=false" or "qelvo.*.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPort)    // qelvo.port: opening, losing and finding the port again
Q_DECLARE_LOGGING_CATEGORY(lcSession) // qelvo.session: the handshake and the poll cycle
Q_DECLARE_LOGGING_CATEGORY(lcRecords) // qelvo.records: journal, record and trace

// Every message goes to standard error as one line, "<program>: <message>",
// written at once and never to the system journal, so that scripts and
// tests read the same lines wherever standard error points.
// QT_MESSAGE_PATTERN still overrides the pattern.
void InstallLogging(const QString &program);
