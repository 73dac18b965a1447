// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/CalibrationRecord.h"

#include <QList>

// Keeps a point's texts in one block. text() skips one NUL for each field before the wanted one,
// and setText() splits, replaces and rejoins the block.
QString RecordPoint::text(Field field) const
{
    qsizetype begin = 0;
    for (int i = 0; i < field; ++i) {
        begin = m_texts.indexOf('\0', begin);
        if (begin < 0)
            return QString();
        ++begin;
    }
    const qsizetype end = m_texts.indexOf('\0', begin);
    return end < 0 ? QString() : QString::fromUtf8(m_texts.constData() + begin, end - begin);
}

void RecordPoint::setText(Field field, const QString &text)
{
    QList<QByteArray> fields = m_texts.split('\0');
    // Pads a new block with empty fields, plus one slot so that join() also ends the last field.
    fields.resize(FIELD_COUNT + 1);
    fields[field] = text.toUtf8();
    fields.last().clear(); // after the last NUL
    m_texts = fields.join('\0');
    m_texts.squeeze();
}
