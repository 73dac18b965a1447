// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/WireTrace.h"

#include "protocol/LogLine.h"

#include <QFileInfo>

WireTrace::WireTrace(const QString &path) : m_file(path)
{
}

bool WireTrace::open(QString &error)
{
    if (QFileInfo(m_file.fileName()).isDir()) {
        error = QStringLiteral("%1: is a folder").arg(m_file.fileName());
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("%1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    m_clock.start();
    return true;
}

void WireTrace::bytes(bool received, const QByteArray &data)
{
    if (!m_file.isOpen() || data.isEmpty())
        return;
    const QByteArray line = LogLine{m_clock.elapsed(), received, data}.format();
    const bool written = m_file.write(line) == line.size() && m_file.flush();
    m_failure.report(written,
                     QStringLiteral("cannot write the trace: %1: %2").arg(m_file.fileName(), m_file.errorString()));
}
