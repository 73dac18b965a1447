// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

class QLineEdit;
class QPainter;
class QPaintEvent;

// Keeps the two pictures of a focused field's caret strip, caret shown and
// caret hidden, as Qt drew them, and puts them back on later blinks. Qt's
// line edit lays out and draws its whole text, selection and all, for the
// caret's one-pixel strip; the field blinks twice a second for as long as
// the tool runs, and that text never changes meanwhile.
//
// Only a paint of the caret's strip alone, with nothing about the field
// changed since its last paint and its blink timer the only thing that ran,
// is served from the pictures; the phase is counted from the blink timer's
// own ticks. Any other event to the field, any other paint, or a paint that
// does not go to the window's backing store, forgets both pictures, and Qt
// draws again.
class CaretStripCache : public QObject
{
public:
    // A child of the field; does nothing where the field's line control
    // cannot be found.
    static CaretStripCache *Attach(QLineEdit *edit);

    // Blink paints put back from the pictures, for the tests.
    int Served() const { return m_served; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the field's pixels depend on, besides the caret's phase.
    struct Look
    {
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        int selectionLength = 0;
        bool focus = false;
        bool enabled = false;
        bool readOnly = false;
        bool active = false;
        QSize size;
        QRect strip;
        qint64 palette = 0;
        QFont font;
        qreal ratio = 1;
        bool operator==(const Look &) const = default;
    };

    CaretStripCache(QLineEdit *edit, QObject *control);
    Look look() const;
    bool paint(QPaintEvent *event);
    // The caret's phase, 0 or 1 against the first blink seen, when this
    // paint is a blink of an unchanged field; none otherwise.
    std::optional<int> blinkPhase(const QPaintEvent &event);
    bool toBackingStore(const QPainter &painter) const;
    void keep(const QRect &strip, int phase);
    void forget();

    QLineEdit *m_edit;
    Look m_look;
    // 0 while no blink has been seen since the last change.
    int m_blinkTimer = 0;
    int m_phase = 0;
    std::vector<int> m_timersSincePaint;
    QImage m_pictures[2];
    int m_served = 0;
};
