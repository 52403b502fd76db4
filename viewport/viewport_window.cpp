#include "viewport/viewport_window.h"

#include <QCoreApplication>
#include <QPlatformSurfaceEvent>
#include <QSurfaceFormat>

#include "viewport/viewport_messages.h"

namespace {

const QEvent::Type kInvalidateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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

QEvent::Type MainWindowPresentEvent() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type MouseMoveStepEvent() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ViewportWindow::ViewportWindow(QWindow* parent) : QWindow(parent) {
    setSurfaceType(QSurface::OpenGLSurface);
    // The pixel format belongs to the native window, which may come into being with its parent.
    setFormat(ViewportSurfaceFormat());
    // The viewports never take the keyboard focus; the main window keeps it.
    setFlag(Qt::WindowDoesNotAcceptFocus);
    // Emitted before the platform hides the window (QWindowPrivate::setVisible).
    connect(this, &QWindow::visibleChanged, this, &ViewportWindow::VisibleChanged);
}

// The native surface usually goes first (SurfaceAboutToBeDestroyed, in event()); a window whose
// surface never came into being tells the control here.
ViewportWindow::~ViewportWindow() {
    DropCapture();
    Destroyed();
}

void ViewportWindow::Destroyed() {
    if (m_control != nullptr) {
        ViewportMessages* control = m_control;
        m_control = nullptr;
        control->OnDestroy();
    }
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
        PaintNow();  // a viewport with no main window is its own
        return true;
    }
    if (InputEvent(event)) {
        return true;
    }
    if (PresentingEvent(event)) {
        return true;
    }
    // Sent while the native surface still exists, whoever destroys it: the window itself, the
    // container that holds it, or the application at exit.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        Destroyed();
    }
    return QWindow::event(event);
}
