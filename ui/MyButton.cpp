// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/MyButton.h"

#include "session/WindowTimers.h"
#include "ui/FaceColour.h"
#include "ui/PngResource.h"
#include "ui/ScaledPicture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr std::uint16_t PNG_FACE_UP = 146;
constexpr std::uint16_t PNG_FACE_DOWN = 147;
const QColor CAPTION(0, 0, 255);

// Decoded once for all the buttons of the program; QImage shares the data.
const QImage &decodedFace(std::uint16_t number)
{
    static const QImage up = LoadPngResource(PNG_FACE_UP, "png");
    static const QImage down = LoadPngResource(PNG_FACE_DOWN, "png");
    return number == PNG_FACE_UP ? up : down;
}
} // namespace

MyButton::MyButton(QWidget *parent)
    : QPushButton(parent)
    , m_leaveByEvent(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
    , m_timers(new WindowTimers([this](std::uintptr_t id) { OnTimer(id); }, this))
{
    // QImage needs no imaging-library start-up, so there is no token.
    m_imgUp = decodedFace(PNG_FACE_UP);
    m_imgDown = decodedFace(PNG_FACE_DOWN);
    m_isUp = 1;
    m_mouseOut = 1;
    // A window sees every pointer move over it, button held or not.
    setMouseTracking(true);
}

QWidget *MyButton::Create(QWidget *parent)
{
    return new MyButton(parent);
}

MyButton::~MyButton() = default;

QEvent::Type MyButton::MouseLeaveEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void MyButton::DrawItem(QPainter &painter)
{
    const QRect client = rect();
    painter.fillRect(client, FaceColour());
    const QImage &face = m_isUp ? m_imgUp : m_imgDown;
    if (!face.isNull()) {
        // A smooth draw comes from the face scaled once to the button's
        // size; any other painter gets the plain stretch it asks for.
        ScaledPicture &scaled = m_isUp ? m_scaledUp : m_scaledDown;
        if (painter.renderHints().testFlag(QPainter::SmoothPixmapTransform)) {
            if (scaled.size() != client.size())
                scaled = ScaledPicture(face, client.size());
            scaled.draw(painter, client.topLeft());
        } else {
            painter.drawImage(client, face);
        }
    }
    // The painter carries the button's font; none is chosen here. Enabled
    // or not, focused or not, the caption looks the same.
    painter.setPen(CAPTION);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
}

void MyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawItem(painter);
}

void MyButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_isUp = 0;
    QPushButton::mousePressEvent(event);
}

void MyButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_isUp = 1;
    QPushButton::mouseReleaseEvent(event);
}

void MyButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a message of its own that
    // leaves the face flag alone; the push button still sees a press.
    QPushButton::mousePressEvent(event);
}

void MyButton::mouseMoveEvent(QMouseEvent *)
{
    // Never passed on: the push button's own drag-out handling stays out.
    if (m_mouseOut) {
        m_mouseOut = 0;
        m_timers->set(TIMER_HOVER, HOVER_PERIOD_MS);
    }
}

void MyButton::OnTimer(std::uintptr_t id)
{
    if (id != TIMER_HOVER)
        return;
    // Right and bottom edges are outside, as QRect::contains has it for a
    // rectangle of this size.
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    if (!window.contains(QCursor::pos()))
        pointerLeft();
}

void MyButton::pointerLeft()
{
    m_timers->kill(TIMER_HOVER);
    QCoreApplication::postEvent(this, new QEvent(MouseLeaveEvent()));
    m_mouseOut = 1;
}

int MyButton::OnMouseLeave()
{
    // No repaint: the raised face shows from the next redraw on.
    m_isUp = 1;
    return 0;
}

bool MyButton::event(QEvent *event)
{
    if (event->type() == MouseLeaveEvent()) {
        OnMouseLeave();
        return true;
    }
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        // Hovering is no reason to redraw: the face changes only with the
        // button's own redraws.
        return true;
    case QEvent::Leave:
        // The last position Qt knows stays inside the button when the
        // pointer goes straight off the window; the timer cannot see that.
        if (m_leaveByEvent && !m_mouseOut)
            pointerLeft();
        return QPushButton::event(event);
    default:
        return QPushButton::event(event);
    }
}
