// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/AccessibleLamp.h"

#include "protocol/Channels.h"

#include <QWidget>

namespace {
// Exposes a painted lamp to assistive technology as read-only text. The lamp's state lives in a
// dynamic property of the marker widget, shared by the static functions and the interface object.
// Describe stores it and registers the interface; SetState later replaces it and sends the events,
// while queries read it afresh and word it through Spoken.
constexpr const char *STATE = "qelvoLampState";
} // namespace

QString AccessibleLamp::Spoken(std::int32_t state)
{
    if (state == LAMP_GREEN)
        return QStringLiteral("绿色，常亮");
    if (state == LAMP_BLINK)
        return QStringLiteral("红黄交替，闪烁");
    return QStringLiteral("不亮");
}

AccessibleLamp::AccessibleLamp(QWidget *marker) : QAccessibleWidget(marker, QAccessible::StaticText)
{
}

void AccessibleLamp::Describe(QWidget *marker, const QString &caption, std::int32_t state)
{
    marker->setProperty(STATE, state);
    marker->setAccessibleName(caption);
    // Before anyone asks: the factory knows no interface for a plain widget
    // that has a text.
    QAccessible::registerAccessibleInterface(new AccessibleLamp(marker));
}

void AccessibleLamp::SetState(QWidget *marker, std::int32_t state)
{
    const std::int32_t old = marker->property(STATE).toInt();
    if (old == state)
        return;
    const QString before = Spoken(old);
    // Stored before the events go out, so a listener that queries the lamp while handling them
    // already gets the new words.
    marker->setProperty(STATE, state);
    QAccessibleTextUpdateEvent text(marker, 0, before, Spoken(state));
    QAccessible::updateAccessibility(&text);
    if ((old == LAMP_BLINK) != (state == LAMP_BLINK)) {
        QAccessible::State changed;
        // The bits set here name what changed, not its new value, so animated is set when blinking
        // stops too; state() gives the current value.
        changed.animated = true;
        QAccessibleStateChangeEvent blinking(marker, changed);
        QAccessible::updateAccessibility(&blinking);
    }
}

std::int32_t AccessibleLamp::lampState() const
{
    return widget()->property(STATE).toInt();
}

QAccessible::State AccessibleLamp::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.animated = lampState() == LAMP_BLINK;
    return state;
}

void *AccessibleLamp::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void AccessibleLamp::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString AccessibleLamp::text(int startOffset, int endOffset) const
{
    // The end is exclusive, so offsets 1 and 3 give mid(1, 2), two characters.
    return spoken().mid(startOffset, endOffset - startOffset);
}

int AccessibleLamp::characterCount() const
{
    return int(spoken().size());
}

QRect AccessibleLamp::characterRect(int) const
{
    // Nothing of it is written: the lamp itself stands for every character.
    return rect();
}

int AccessibleLamp::offsetAtPoint(const QPoint &) const
{
    return -1;
}

QString AccessibleLamp::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    return {};
}
