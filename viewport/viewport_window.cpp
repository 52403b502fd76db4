#include "viewport/viewport_window.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QtMath>

#include "viewport/opengl_control.h"

namespace {

const QEvent::Type kInvalidateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

uint32_t KeyStateFlags(const QMouseEvent* event) {
    uint32_t flags = 0;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton) {
        flags |= MouseFlag::LeftButton;
    }
    if (buttons & Qt::RightButton) {
        flags |= MouseFlag::RightButton;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= MouseFlag::MiddleButton;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        flags |= MouseFlag::Shift;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        flags |= MouseFlag::Control;
    }
    return flags;
}

}  // namespace

ViewportWindow::ViewportWindow(QWindow* parent) : QWindow(parent) {
    setSurfaceType(QSurface::OpenGLSurface);
    // The pixel format belongs to the native window, which may come into being with its parent.
    setFormat(ViewportSurfaceFormat());
    // The viewports never take the keyboard focus; the main window keeps it.
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

ViewportWindow::~ViewportWindow() {
    // The native window still exists here (QWindow destroys it after this body), so the control
    // can release its context against a live surface.
    if (m_control != nullptr) {
        COpenGLControl* control = m_control;
        m_control = nullptr;
        control->OnDestroy();
    }
}

ClientPoint ViewportWindow::ClientPosition(const QMouseEvent* event) const {
    const QPointF p = event->position() * devicePixelRatio();
    return ClientPoint{qRound(p.x()), qRound(p.y())};
}

void ViewportWindow::PaintNow() {
    if (m_control != nullptr) {
        m_control->DrawItem();
    }
}

void ViewportWindow::Invalidate() {
    if (!m_updatePending) {
        m_updatePending = true;
        QCoreApplication::postEvent(this, new QEvent(kInvalidateEvent));
    }
}

bool ViewportWindow::event(QEvent* event) {
    if (event->type() == kInvalidateEvent) {
        m_updatePending = false;
        PaintNow();
        return true;
    }
    return QWindow::event(event);
}

void ViewportWindow::exposeEvent(QExposeEvent*) {
    if (isExposed()) {
        PaintNow();
    }
}

void ViewportWindow::mousePressEvent(QMouseEvent* event) {
    if (m_control == nullptr) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_control->OnLButtonDown(KeyStateFlags(event), ClientPosition(event));
    } else if (event->button() == Qt::RightButton) {
        m_control->OnRButtonDown(KeyStateFlags(event), ClientPosition(event));
    }
}

void ViewportWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (m_control == nullptr) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_control->OnLButtonUp(KeyStateFlags(event), ClientPosition(event));
    } else if (event->button() == Qt::RightButton) {
        m_control->OnRButtonUp(KeyStateFlags(event), ClientPosition(event));
    }
}

void ViewportWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_control != nullptr) {
        m_control->OnMouseMove(KeyStateFlags(event), ClientPosition(event));
    }
}

// Qt reports the second press of a double click as an ordinary press first, which reaches the
// press hook; the double-click notification that follows it carries nothing new.
void ViewportWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void ViewportWindow::keyPressEvent(QKeyEvent* event) {
    if (m_keyTarget != nullptr) {
        QCoreApplication::sendEvent(m_keyTarget, event);
    }
}

void ViewportWindow::keyReleaseEvent(QKeyEvent* event) {
    if (m_keyTarget != nullptr) {
        QCoreApplication::sendEvent(m_keyTarget, event);
    }
}
