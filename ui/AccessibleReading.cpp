// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/AccessibleReading.h"

#include <QWidget>

namespace {
constexpr const char *VALUE = "qelvoAccessibleValue";
} // namespace

AccessibleReading::AccessibleReading(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role)
{
}

QString AccessibleReading::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return widget()->property(VALUE).toString();
    return QAccessibleWidget::text(t);
}

void AccessibleReading::Describe(QWidget *widget, const QString &name, const QString &value, QAccessible::Role role)
{
    widget->setProperty(VALUE, value);
    widget->setAccessibleName(name);
    // Registered as the widget's interface before anyone asks for one:
    // Qt's own factory, asked first, would give an edit box the text alone.
    QAccessible::registerAccessibleInterface(new AccessibleReading(widget, role));
}

void AccessibleReading::SetValue(QWidget *widget, const QString &value)
{
    if (widget->property(VALUE).toString() == value)
        return;
    widget->setProperty(VALUE, value);
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}
