// ViewportWidget's input: Qt's mouse events turned into the control's messages, and the merging
// of mouse moves (viewport_widget.h).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>

#include "viewport/viewport_messages.h"
#include "viewport/viewport_widget.h"

// What each viewport makes of the mouse, for a report of a drag gone wrong:
// QT_LOGGING_RULES=swept.viewport.input.debug=true.
Q_LOGGING_CATEGORY(lcViewportInput, "swept.viewport.input", QtWarningMsg)

namespace {

uint32_t KeyStateFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    return (buttons & Qt::LeftButton ? MouseFlag::LeftButton : 0) |
           (buttons & Qt::RightButton ? MouseFlag::RightButton : 0) |
           (buttons & Qt::MiddleButton ? MouseFlag::MiddleButton : 0) |
           (modifiers & Qt::ShiftModifier ? MouseFlag::Shift : 0) |
           (modifiers & Qt::ControlModifier ? MouseFlag::Control : 0);
}

uint32_t KeyStateFlags(const QMouseEvent* event) {
    return KeyStateFlags(event->buttons(), event->modifiers());
}

}  // namespace

// The pointer's pixel in the native window less the viewport's first pixel there. At a
// fractional ratio the viewport's place in the window may fall between two pixels: the picture's
// first pixel and the pointer's must be the same one (DeviceOrigin).
ClientPoint ViewportWidget::ClientPosition(const QMouseEvent* event) const {
    const QPointF inWindow = event->scenePosition() * devicePixelRatioF();
    const QPoint origin = DeviceOrigin();
    return ClientPoint{qRound(inWindow.x()) - origin.x(), qRound(inWindow.y()) - origin.y()};
}

void ViewportWidget::mousePressEvent(QMouseEvent* event) {
    HandButton(event, true);
}

void ViewportWidget::mouseReleaseEvent(QMouseEvent* event) {
    HandButton(event, false);
}

void ViewportWidget::HandButton(QMouseEvent* event, bool down) {
    ApplyPendingMove();
    m_heldButtons = event->buttons();
    if (m_control == nullptr) {
        return;
    }
    m_lastPoint = ClientPosition(event);
    qCDebug(lcViewportInput) << this << (down ? "press" : "release") << event->button() << "held"
                             << event->buttons() << "at" << m_lastPoint.x << m_lastPoint.y;
    SyncClientSize();
    const uint32_t flags = KeyStateFlags(event);
    if (event->button() == Qt::LeftButton) {
        down ? m_control->OnLButtonDown(flags, m_lastPoint)
             : m_control->OnLButtonUp(flags, m_lastPoint);
    } else if (event->button() == Qt::RightButton) {
        down ? m_control->OnRButtonDown(flags, m_lastPoint)
             : m_control->OnRButtonUp(flags, m_lastPoint);
    }
}

// Records the move; its step runs when the posted step event is handled. Low priority puts that
// event behind whatever else is posted meanwhile, and the window system's events that arrive
// before it (more moves) only update the position it will use, so a step never runs with a
// position older than the newest the viewport has taken in. Moves Qt has read from the display
// server but not handed on yet come first too: the step waits for them once (event()).
void ViewportWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_control == nullptr) {
        return;
    }
    m_pendingFlags = KeyStateFlags(event);
    m_pendingPoint = ClientPosition(event);
    m_hasPendingMove = true;
    if (!m_moveStepPosted) {
        m_moveStepPosted = true;
        QCoreApplication::postEvent(this, new QEvent(MouseMoveStepEvent()), Qt::LowEventPriority);
    }
}

void ViewportWidget::ApplyPendingMove() {
    if (!m_hasPendingMove) {
        return;
    }
    m_hasPendingMove = false;
    if (m_control != nullptr) {
        m_lastPoint = m_pendingPoint;
        qCDebug(lcViewportInput) << this << "move step, flags" << m_pendingFlags << "at"
                                 << m_lastPoint.x << m_lastPoint.y;
        SyncClientSize();
        m_control->OnMouseMove(m_pendingFlags, m_pendingPoint);
    }
}

// The buttons still held end where the drag was last: each gets its release there.
void ViewportWidget::ReleaseHeldButtons(Qt::MouseButtons held) {
    ApplyPendingMove();
    if (m_control == nullptr) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (held & Qt::LeftButton) {
        held &= ~Qt::LeftButton;
        m_control->OnLButtonUp(KeyStateFlags(held, modifiers), m_lastPoint);
    }
    if (held & Qt::RightButton) {
        held &= ~Qt::RightButton;
        m_control->OnRButtonUp(KeyStateFlags(held, modifiers), m_lastPoint);
    }
}
