#include "viewport/viewport_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QtMath>

#include "viewport/viewport_messages.h"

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

// Double-buffered RGBA with a depth buffer, and a compatibility profile, so that glBegin/glEnd
// and fixed-function lighting are there. No swap interval: the viewports swap one after another
// in every drag step, and waiting for the display three times would cut the live rate to a third.
QSurfaceFormat ViewportSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(0);
    format.setSwapInterval(0);
    return format;
}

QEvent::Type MainWindowPaintEvent() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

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
        ViewportMessages* control = m_control;
        m_control = nullptr;
        control->OnDestroy();
    }
}

ClientPoint ViewportWindow::ClientPosition(const QMouseEvent* event) const {
    const QPointF p = event->position() * devicePixelRatio();
    return ClientPoint{qRound(p.x()), qRound(p.y())};
}

ClientRect ViewportWindow::ClientRectangle() const {
    const QSize size = this->size() * devicePixelRatio();
    return ClientRect{0, 0, size.width(), size.height()};
}

void ViewportWindow::SyncClientSize() {
    if (m_control == nullptr) {
        return;
    }
    const ClientRect now = ClientRectangle();
    const ClientRect& known = m_control->GetClientRectangle();
    if (now.right != known.right || now.bottom != known.bottom) {
        m_control->OnSize(now.right, now.bottom);
    }
}

void ViewportWindow::PaintNow() {
    if (m_control != nullptr) {
        SyncClientSize();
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
    if (event->type() == MainWindowPaintEvent()) {
        PaintNow();  // shown on its own, a viewport is its own main window
        return true;
    }
    if (event->type() == QEvent::Show && parent() != m_watchedParent &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (m_watchedParent != nullptr) {
            m_watchedParent->removeEventFilter(this);
        }
        m_watchedParent = parent();
        if (m_watchedParent != nullptr) {
            m_watchedParent->installEventFilter(this);
        }
    }
    return QWindow::event(event);
}

bool ViewportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedParent && event->type() == QEvent::Expose) {
        // Queued: the parent's exposure is being delivered, and showing a window from inside it
        // would nest one platform update in another.
        QMetaObject::invokeMethod(this, &ViewportWindow::ExposeWithParent, Qt::QueuedConnection);
    }
    return QWindow::eventFilter(watched, event);
}

void ViewportWindow::ExposeWithParent() {
    if (isVisible() && !isExposed() && m_watchedParent != nullptr && m_watchedParent->isExposed()) {
        setVisible(false);
        setVisible(true);
    }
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
    SyncClientSize();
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
    SyncClientSize();
    if (event->button() == Qt::LeftButton) {
        m_control->OnLButtonUp(KeyStateFlags(event), ClientPosition(event));
    } else if (event->button() == Qt::RightButton) {
        m_control->OnRButtonUp(KeyStateFlags(event), ClientPosition(event));
    }
}

void ViewportWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_control != nullptr) {
        SyncClientSize();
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
