// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessibleWidget>

#include <cstdint>

// What a screen reader is told of a status lamp, which the window paints
// itself: a static text named by its caption, whose text is its colour and
// whether it blinks, read as any read-only text is, and which is animated
// while it blinks (an indicator's role is one the bridge has no name for). The lamp's stand-in widget draws nothing; a change of
// state is announced as a change of its text.
class AccessibleLamp : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The words for a lamp state (LAMP_GREEN, LAMP_BLINK, anything else).
    static QString Spoken(std::int32_t state);

    // Names the stand-in and gives it its interface, at this state.
    static void Describe(QWidget *marker, const QString &caption, std::int32_t state);
    // A new state, told to whoever listens where it changes anything.
    static void SetState(QWidget *marker, std::int32_t state);

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // Read-only text: no selection, no caret.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    using QAccessibleWidget::text;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    explicit AccessibleLamp(QWidget *marker);
    std::int32_t lampState() const;
    QString spoken() const { return Spoken(lampState()); }
};
