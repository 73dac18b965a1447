// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

// What a screen reader is told of a reading, a state text or a lamp: its
// name, as the window's label gives it, and its value as a person would
// say it ("101.3 kPa", "闪烁"). The value is kept on the widget and given
// out through Qt's accessibility interface; nothing of it is drawn.
class AccessibleReading : public QAccessibleWidget
{
public:
    AccessibleReading(QWidget *widget, QAccessible::Role role);

    QString text(QAccessible::Text t) const override;

    // Names the widget and gives it a value, which it keeps from then on;
    // a lamp is an indicator, anything else static text.
    static void Describe(QWidget *widget, const QString &name, const QString &value, QAccessible::Role role);
    // A new value, told to whoever listens.
    static void SetValue(QWidget *widget, const QString &value);
};
