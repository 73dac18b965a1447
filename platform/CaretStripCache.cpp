// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/CaretStripCache.h"

#include <QBackingStore>
#include <QEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

CaretStripCache *CaretStripCache::Attach(QLineEdit *edit)
{
    if (!edit)
        return nullptr;
    // The line control keeps the caret's phase and its blink timer.
    QObject *control = nullptr;
    for (QObject *child : edit->children())
        if (child->inherits("QWidgetLineControl"))
            control = child;
    if (!control)
        return nullptr;
    return new CaretStripCache(edit, control);
}

CaretStripCache::CaretStripCache(QLineEdit *edit, QObject *control)
    : QObject(edit)
    , m_edit(edit)
{
    edit->installEventFilter(this);
    control->installEventFilter(this);
}

CaretStripCache::Look CaretStripCache::look() const
{
    Look now;
    now.text = m_edit->displayText();
    now.cursor = m_edit->cursorPosition();
    now.selectionStart = m_edit->selectionStart();
    now.selectionLength = m_edit->selectionLength();
    now.focus = m_edit->hasFocus();
    now.enabled = m_edit->isEnabled();
    now.readOnly = m_edit->isReadOnly();
    now.active = m_edit->isActiveWindow();
    now.size = m_edit->size();
    now.strip = m_edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    now.palette = m_edit->palette().cacheKey();
    now.font = m_edit->font();
    now.ratio = m_edit->devicePixelRatioF();
    return now;
}

bool CaretStripCache::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit) {
        if (event->type() == QEvent::Timer)
            m_timersSincePaint.push_back(static_cast<QTimerEvent *>(event)->timerId());
        return false;
    }
    if (event->type() == QEvent::Paint)
        return paint(static_cast<QPaintEvent *>(event));
    // Keys, the mouse, the focus, a new font or size: Qt may restart the
    // blink or draw the field anew, so both pictures go.
    forget();
    return false;
}

bool CaretStripCache::paint(QPaintEvent *event)
{
    const std::optional<int> phase = blinkPhase(*event);
    QPainter painter;
    if (!phase || !painter.begin(m_edit) || !toBackingStore(painter)) {
        forget();
        return false;
    }
    if (m_pictures[*phase].isNull()) {
        // Qt draws this phase once; its pixels are kept from the backing
        // store, where they now are.
        painter.end();
        static_cast<QObject *>(m_edit)->event(event);
        keep(event->rect(), *phase);
        return true;
    }
    painter.drawImage(event->rect().topLeft(), m_pictures[*phase]);
    ++m_served;
    return true;
}

std::optional<int> CaretStripCache::blinkPhase(const QPaintEvent &event)
{
    std::vector<int> timers;
    timers.swap(m_timersSincePaint);
    const Look now = look();
    const bool unchanged = now == m_look;
    m_look = now;
    // The strip as Qt asks for it at a blink, clipped to the field.
    const QRect strip = now.strip.intersected(m_edit->rect());
    if (!unchanged || strip.isEmpty() || event.region() != QRegion(strip) || now.ratio != std::round(now.ratio))
        return std::nullopt;
    if (m_blinkTimer == 0) {
        // The first blink after a change names the blink timer: it must
        // have been the only timer of the line control to run.
        if (timers.size() != 1)
            return std::nullopt;
        m_blinkTimer = timers.front();
        m_phase = 0;
        return m_phase;
    }
    const auto ticks = std::count(timers.begin(), timers.end(), m_blinkTimer);
    if (ticks == 0)
        return std::nullopt;
    m_phase ^= int(ticks % 2);
    return m_phase;
}

bool CaretStripCache::toBackingStore(const QPainter &painter) const
{
    // A grab or a render paints the field elsewhere; only the window's
    // own pixels can be kept.
    QBackingStore *store = m_edit->backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
        return false;
    return painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
}

void CaretStripCache::keep(const QRect &strip, int phase)
{
    const auto *image = static_cast<const QImage *>(m_edit->backingStore()->paintDevice());
    const int ratio = int(std::round(m_look.ratio));
    const QPoint origin = m_edit->mapTo(m_edit->window(), strip.topLeft()) * ratio;
    const QRect pixels(origin, strip.size() * ratio);
    if (!image->rect().contains(pixels)) {
        forget();
        return;
    }
    m_pictures[phase] = image->copy(pixels);
    m_pictures[phase].setDevicePixelRatio(ratio);
}

void CaretStripCache::forget()
{
    m_blinkTimer = 0;
    m_phase = 0;
    m_pictures[0] = QImage();
    m_pictures[1] = QImage();
}
