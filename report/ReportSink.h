// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIODevice>
#include <QString>

// Text written out as it is made, in UTF-8, so that a long record is never
// held whole; the first failure to write is kept.
class ReportSink
{
public:
    explicit ReportSink(QIODevice &device) : m_device(device) {}

    ReportSink &operator+=(const QString &text)
    {
        if (m_ok)
            m_ok = m_device.write(text.toUtf8()) >= 0;
        return *this;
    }
    bool ok() const { return m_ok; }

private:
    QIODevice &m_device;
    bool m_ok = true;
};
