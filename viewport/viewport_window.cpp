#include "viewport/viewport_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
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

QEvent::Type ViewportExposedEvent() {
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
}

namespace {
ViewportWindow* g_buttonHolder = nullptr;  // see ViewportWindow::ButtonHolder
}  // namespace

// The native surface usually goes first (SurfaceAboutToBeDestroyed, in event()); a window whose
// surface never came into being tells the control here.
ViewportWindow::~ViewportWindow() {
    if (g_buttonHolder == this) {
        g_buttonHolder = nullptr;
    }
    Destroyed();
}

ViewportWindow* ViewportWindow::ButtonHolder() {
    return g_buttonHolder;
}

bool ViewportWindow::TakeStrayMouseEvent(const QWindow* receiver, QEvent* event) {
    ViewportWindow* holder = g_buttonHolder;
    if (holder == nullptr || holder == receiver) {
        return false;
    }
    // The buttons are the holder's own record: Qt's Wayland platform forgets them when the
    // pointer enters another surface.
    switch (event->type()) {
        case QEvent::Enter: {  // the pointer coming in over the other window is a move there
            const auto* enter = static_cast<QEnterEvent*>(event);
            QMouseEvent move(QEvent::MouseMove, holder->mapFromGlobal(enter->globalPosition()),
                             enter->globalPosition(), Qt::NoButton, holder->m_heldButtons,
                             QGuiApplication::keyboardModifiers());
            holder->mouseMoveEvent(&move);
            return false;  // the other window still learns that the pointer is in
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            Qt::MouseButtons buttons = holder->m_heldButtons;
            if (event->type() == QEvent::MouseButtonRelease) {
                buttons &= ~mouse->button();
            }
            QMouseEvent here(event->type(), holder->mapFromGlobal(mouse->globalPosition()),
                             mouse->globalPosition(), mouse->button(), buttons, mouse->modifiers());
            if (event->type() == QEvent::MouseMove) {
                holder->mouseMoveEvent(&here);
            } else {
                holder->mouseReleaseEvent(&here);
            }
            return true;
        }
        default:
            return false;
    }
}

void ViewportWindow::Destroyed() {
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
        PaintNow();  // a viewport with no main window is its own
        return true;
    }
    if (event->type() == MouseMoveStepEvent()) {
        m_moveStepPosted = false;
        ApplyPendingMove();
        return true;
    }
    // The pointer has gone to another window: the last move it made here still counts.
    if (event->type() == QEvent::Leave) {
        ApplyPendingMove();
    }
    // A drag of another viewport's that the window system brought here goes on there.
    if (TakeStrayMouseEvent(this, event)) {
        return true;
    }
    // Sent while the native surface still exists, whoever destroys it: the window itself, the
    // container that holds it, or the application at exit.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        m_hasBeenExposed = false;
        m_hasPresented = false;
        Destroyed();
    }
    return QWindow::event(event);
}

void ViewportWindow::exposeEvent(QExposeEvent*) {
    m_heardOfExposure = true;
    const bool newlyExposed = isExposed() && !m_exposed;
    m_exposed = isExposed();
    if (!m_exposed) {
        // Told "unexposed" before it ever was, while its top-level window is exposed: its first
        // frame still goes to the screen (MayPresent).
        if (!m_hasBeenExposed && MayPresent()) {
            PaintNow();
        }
        return;
    }
    m_hasBeenExposed = true;
    PaintNow();
    if (newlyExposed && m_mainWindow != nullptr) {
        QCoreApplication::postEvent(m_mainWindow, new QEvent(ViewportExposedEvent()));
    }
}

void ViewportWindow::Presented() {
    if (!m_hasPresented) {
        m_hasPresented = true;
        if (m_mainWindow != nullptr) {
            QCoreApplication::postEvent(m_mainWindow, new QEvent(ViewportExposedEvent()));
        }
    }
}

bool ViewportWindow::MayPresent() const {
    if (isExposed()) {
        return true;
    }
    if (!isVisible()) {
        return false;
    }
    const QWindow* topLevel = this;
    while (topLevel->parent() != nullptr) {
        topLevel = topLevel->parent();
    }
    return m_hasBeenExposed || (m_heardOfExposure && topLevel->isExposed());
}

void ViewportWindow::mousePressEvent(QMouseEvent* event) {
    ApplyPendingMove();
    if (m_control == nullptr) {
        return;
    }
    g_buttonHolder = this;
    m_heldButtons = event->buttons();
    SyncClientSize();
    if (event->button() == Qt::LeftButton) {
        m_control->OnLButtonDown(KeyStateFlags(event), ClientPosition(event));
    } else if (event->button() == Qt::RightButton) {
        m_control->OnRButtonDown(KeyStateFlags(event), ClientPosition(event));
    }
}

void ViewportWindow::mouseReleaseEvent(QMouseEvent* event) {
    ApplyPendingMove();
    m_heldButtons = event->buttons();
    if (m_heldButtons == Qt::NoButton && g_buttonHolder == this) {
        g_buttonHolder = nullptr;
    }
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

// Records the move; its step runs when the posted step event is handled. Low priority puts that
// event behind whatever else is posted meanwhile, and the window system's events that arrive
// before it (more moves) only update the position it will use, so a step never runs with a
// position older than the newest the window has taken in.
void ViewportWindow::mouseMoveEvent(QMouseEvent* event) {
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

void ViewportWindow::ApplyPendingMove() {
    if (!m_hasPendingMove) {
        return;
    }
    m_hasPendingMove = false;
    if (m_control != nullptr) {
        SyncClientSize();
        m_control->OnMouseMove(m_pendingFlags, m_pendingPoint);
    }
}

// Qt reports the second press of a double click as an ordinary press first, which reaches the
// press hook; the double-click notification that follows it carries nothing new.
void ViewportWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    ApplyPendingMove();
    event->accept();
}

void ViewportWindow::keyPressEvent(QKeyEvent* event) {
    if (m_mainWindow != nullptr) {
        QCoreApplication::sendEvent(m_mainWindow, event);
    }
}

void ViewportWindow::keyReleaseEvent(QKeyEvent* event) {
    if (m_mainWindow != nullptr) {
        QCoreApplication::sendEvent(m_mainWindow, event);
    }
}
