// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/ScaledPicture.h"

#include <QPainter>

#include <cmath>

ScaledPicture::ScaledPicture(const QImage &source, QSize size)
    : m_source(source)
    , m_size(size)
{
}

const QImage &ScaledPicture::at(qreal ratio) const
{
    if (ratio != m_ratio) {
        m_ratio = ratio;
        m_scaled = QImage(static_cast<int>(std::ceil(m_size.width() * ratio)),
                          static_cast<int>(std::ceil(m_size.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
        m_scaled.setDevicePixelRatio(ratio);
        m_scaled.fill(Qt::transparent);
        // Over a transparent picture a smooth draw leaves exactly the
        // pixels it would blend over the window, so drawing the result 1:1
        // gives what the scaled draw gave.
        QPainter painter(&m_scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), m_size), m_source);
    }
    return m_scaled;
}

void ScaledPicture::draw(QPainter &painter, QPoint topLeft) const
{
    if (isNull())
        return;
    painter.drawImage(topLeft, at(painter.device()->devicePixelRatio()));
}
