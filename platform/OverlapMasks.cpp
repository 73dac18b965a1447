// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/OverlapMasks.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QStyle>

namespace {
constexpr const char *kMaskedProperty = "overlapMasked";

// A frame that draws its border and nothing inside: the builder's empty
// panel frame, not a label or any other frame subclass.
bool isEmptyPanel(const QWidget *widget)
{
    const auto *frame = qobject_cast<const QFrame *>(widget);
    return frame && frame->metaObject() == &QFrame::staticMetaObject && !frame->autoFillBackground()
        && frame->frameWidth() > 0;
}

// A caption that draws its plain text only, on whatever lies beneath.
bool isBareCaption(const QWidget *widget)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    return label && !label->autoFillBackground() && label->textFormat() == Qt::PlainText
        && label->pixmap().isNull() && label->frameWidth() == 0;
}

QRegion ringOf(const QFrame *frame)
{
    const QRect outer = frame->rect();
    const int width = frame->frameWidth();
    return QRegion(outer).subtracted(QRegion(outer.adjusted(width, width, -width, -width)));
}

// The text's box as the label lays it out, widened by half a line so that
// glyphs reaching past their advance keep every pixel.
QRegion textOf(const QLabel *label)
{
    if (label->text().isEmpty())
        return {};
    const QRect contents = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
    int flags = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    const QFontMetrics metrics = label->fontMetrics();
    const int pad = metrics.height() / 2;
    const QRect text = metrics.boundingRect(contents, flags, label->text()).adjusted(-pad, -pad, pad, pad);
    return QRegion(text.intersected(label->rect()));
}

void applyMask(QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        const QRegion text = textOf(label);
        // An empty region would take the mask away; a caption with no text
        // draws nothing, so a single corner pixel stands for it.
        control->setMask(text.isEmpty() ? QRegion(0, 0, 1, 1) : text);
    } else if (const auto *frame = qobject_cast<const QFrame *>(control)) {
        control->setMask(ringOf(frame));
    }
}

// Keeps a control's mask with its font and size.
class MaskKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::Resize || type == QEvent::StyleChange)
            applyMask(static_cast<QWidget *>(watched));
        return false;
    }
};
} // namespace

void MaskOverlappingControls(QWidget *dialog)
{
    const QList<QWidget *> children = dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    MaskKeeper *keeper = nullptr;
    // Qt lists children bottom first.
    for (qsizetype i = 0; i < children.size(); ++i) {
        QWidget *control = children.at(i);
        if (control->property(kMaskedProperty).toBool() || (!isEmptyPanel(control) && !isBareCaption(control)))
            continue;
        bool overlaps = false;
        for (qsizetype j = 0; j < i && !overlaps; ++j)
            overlaps = !children.at(j)->isWindow() && children.at(j)->geometry().intersects(control->geometry());
        if (!overlaps)
            continue;
        control->setProperty(kMaskedProperty, true);
        applyMask(control);
        if (!keeper)
            keeper = new MaskKeeper(dialog);
        control->installEventFilter(keeper);
    }
}

void RefreshOverlapMask(QWidget *control)
{
    if (control && control->property(kMaskedProperty).toBool())
        applyMask(control);
}
