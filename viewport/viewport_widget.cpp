#include "viewport/viewport_widget.h"

#include <qpa/qwindowsysteminterface.h>
#include <QCoreApplication>
#include <QPainter>
#include <QSurfaceFormat>

#include "viewport/viewport_messages.h"

namespace {

const QEvent::Type kInvalidateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Double-buffered RGBA with a depth buffer, and a compatibility profile, so that glBegin/glEnd
// and fixed-function lighting are there. The frames go to an off-screen framebuffer of the same
// kind (window_system.cpp); the surface the context is made current on is only ever a stand-in.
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
    return format;
}

QEvent::Type MainWindowPaintEvent() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type MouseMoveStepEvent() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ViewportWidget::ViewportWidget(QWidget* parent) : QWidget(parent) {
    // The viewport paints every pixel of itself with its picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves with no button held reach the control too (the 3D view repaints on them).
    setMouseTracking(true);
    // The viewports never take the keyboard focus; the main window keeps it.
    setFocusPolicy(Qt::NoFocus);
}

// Tells the control while its context can still be made current: the context's surface is the
// control's own, and nothing of it goes with the widget.
ViewportWidget::~ViewportWidget() {
    if (m_control != nullptr) {
        ViewportMessages* control = m_control;
        m_control = nullptr;
        control->OnDestroy();
    }
}

ClientRect ViewportWidget::ClientRectangle() const {
    const QSize size = this->size() * devicePixelRatioF();
    return ClientRect{0, 0, size.width(), size.height()};
}

QPoint ViewportWidget::DeviceOrigin() const {
    const QPointF place = QPointF(mapTo(window(), QPoint(0, 0))) * devicePixelRatioF();
    return QPoint(qRound(place.x()), qRound(place.y()));
}

void ViewportWidget::SyncClientSize() {
    if (m_control == nullptr) {
        return;
    }
    const ClientRect now = ClientRectangle();
    const ClientRect& known = m_control->GetClientRectangle();
    if (now.right != known.right || now.bottom != known.bottom) {
        m_control->OnSize(now.right, now.bottom);
    }
}

void ViewportWidget::PaintNow() {
    if (m_control != nullptr) {
        SyncClientSize();
        m_control->DrawItem();
    }
}

void ViewportWidget::Invalidate() {
    if (!m_updatePending) {
        m_updatePending = true;
        QCoreApplication::postEvent(this, new QEvent(kInvalidateEvent));
    }
}

QImage& ViewportWidget::NextPicture(QSize size) {
    if (m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_RGB32);
    }
    return m_picture;
}

void ViewportWidget::Present() {
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    if (m_painting) {
        return;  // the paint under way shows it
    }
    // Each viewport's own repaint, at once: a drag step shows the edited viewport's frame before
    // the next two are drawn. One repaint of the window for the three frames instead had mutter
    // show the step one frame of its own later, 38 ms against 22 (scripts/bench --lag).
    repaint();
}

// The window system asks for the picture (the window shown, exposed, or given another ratio):
// the last frame shows again, and only a viewport whose framebuffer has another size now than its
// picture draws a new frame for it first.
void ViewportWidget::paintEvent(QPaintEvent*) {
    const ClientRect client = ClientRectangle();
    if (m_picture.size() != QSize(client.right, client.bottom)) {
        m_painting = true;
        PaintNow();
        m_painting = false;
    }
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), Qt::black);  // no context: the viewport stays blank
        return;
    }
    // Lands at DeviceOrigin: Qt's raster engine blits a picture of the window's ratio at the
    // rounded place (QRasterPaintEnginePrivate::blitImage).
    painter.drawImage(QPointF(0, 0), m_picture);
}

bool ViewportWidget::event(QEvent* event) {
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
        // Qt may have read newer moves from the window system and not delivered them yet: its
        // Wayland platform dispatches the socket in a posted call, which runs before this
        // low-priority event, and its mouse events wait in QWindowSystemInterface's queue until
        // the posted events are done (QUnixEventDispatcherQPA::processEvents, Qt 6.4 and 6.8).
        // The step waits for them once (a steady stream of them would put it off for ever), and
        // then runs with the newest; it is never dropped.
        if (!m_moveStepWaited && QWindowSystemInterface::windowSystemEventsQueued() > 0) {
            m_moveStepWaited = true;
            QCoreApplication::postEvent(this, new QEvent(MouseMoveStepEvent()),
                                        Qt::LowEventPriority);
            return true;
        }
        m_moveStepWaited = false;
        m_moveStepPosted = false;
        ApplyPendingMove();
        return true;
    }
    return QWidget::event(event);
}

// A drag whose viewport is hidden gets no release: the window system's grab went with it.
void ViewportWidget::hideEvent(QHideEvent* event) {
    if (m_heldButtons != Qt::NoButton) {
        const Qt::MouseButtons held = m_heldButtons;
        m_heldButtons = Qt::NoButton;
        ReleaseHeldButtons(held);
    }
    QWidget::hideEvent(event);
}
