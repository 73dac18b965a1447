// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/WireTrace.h"

#include "protocol/LogLine.h"

// Writes each piece of serial traffic as one line stamped with the time since open(), which must
// succeed before bytes() records anything.
WireTrace::WireTrace(const QString &path) : m_file(path)
{
}

bool WireTrace::open(QString &error)
{
    if (!m_file.open(AppendFile::Truncate, error))
        return false;
    m_clock.start();
    return true;
}

void WireTrace::bytes(bool received, const QByteArray &data)
{
    // A transfer without data leaves no line.
    if (!m_file.isOpen() || data.isEmpty())
        return;
    const QByteArray line = LogLine{m_clock.elapsed(), received, data}.format();
    QString error;
    const bool written = m_file.write(line, error);
    m_failure.report(written, QStringLiteral("cannot write the trace: %1").arg(error));
}
