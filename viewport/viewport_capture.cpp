// ViewportWindow's pointer capture: the viewport a mouse button was pressed in holds the drag
// until its buttons are up, wherever the pointer goes, and loses it when it is hidden or when
// the pointer leaves the application's windows (viewport_window.h).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>

#include "viewport/viewport_window.h"
#include "viewport/window_system.h"

namespace {

ViewportWindow* g_buttonHolder = nullptr;  // see ViewportWindow::ButtonHolder

// Whether the pointer is over one of the application's windows, as the crossings the window
// system reports tell (a viewport's or the main window's own).
bool g_pointerInside = false;

// Posted to the button holder when the pointer has left a window of the application's.
const QEvent::Type kPointerLeftEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

ViewportWindow* ViewportWindow::ButtonHolder() {
    return g_buttonHolder;
}

void ViewportWindow::Capture(Qt::MouseButtons buttons) {
    g_buttonHolder = this;
    m_heldButtons = buttons;
}

void ViewportWindow::ReleasedButtons(Qt::MouseButtons stillHeld) {
    m_heldButtons = stillHeld;
    if (stillHeld == Qt::NoButton && g_buttonHolder == this) {
        g_buttonHolder = nullptr;
    }
}

// A viewport that goes while it holds the drag ends nothing: its control is told it is
// destroyed next, and a move step now could repaint the main window while it takes its
// viewports apart.
void ViewportWindow::DropCapture() {
    if (g_buttonHolder == this) {
        g_buttonHolder = nullptr;
    }
}

void ViewportWindow::EndCapture() {
    ViewportWindow* holder = g_buttonHolder;
    if (holder == nullptr) {
        return;
    }
    g_buttonHolder = nullptr;
    const Qt::MouseButtons held = holder->m_heldButtons;
    holder->m_heldButtons = Qt::NoButton;
    holder->ReleaseHeldButtons(held);
}

bool ViewportWindow::CaptureEvent(QEvent* event) {
    if (event->type() == QEvent::Hide && g_buttonHolder == this) {
        EndCapture();
    }
    if (event->type() == kPointerLeftEvent) {
        // The crossings queued with the leave have run: no window of the application's has the
        // pointer, so the window system has ended the grab, and the release will not come here.
        if (!g_pointerInside && g_buttonHolder == this) {
            EndCapture();
        }
        return true;
    }
    // A drag of another viewport's that the window system brought here goes on there.
    return TakeStrayMouseEvent(this, event);
}

// While a button is held, a Wayland compositor keeps the pointer for the surface it was pressed
// in (Weston, sway, mutter) or for that surface's top-level window (KWin, which moves it from the
// viewport's surface to the main window's and back); it reports the pointer leaving the
// application only once it has ended that grab (it took the pointer for itself or gave it to
// another program's window), and the release then goes elsewhere. A leave of one of the
// application's windows that is followed by the enter of another (KWin's move, delivered with it)
// keeps the drag: the check runs once the events queued with the leave have run. On X11 the
// server ends a grab only when the window goes (the hidden viewport above), and Qt's X11 platform
// passes on no leave while a button pressed in one of the application's windows is held
// (QXcbWindow::handleLeaveNotifyEvent, Qt 6.4 and 6.8): a leave reported there comes from
// elsewhere (a window of another program mapped under a pointer that no real button holds).
void ViewportWindow::NoteCrossing(const QEvent* event) {
    if (event->type() == QEvent::Enter) {
        g_pointerInside = true;
    } else if (event->type() == QEvent::Leave) {
        g_pointerInside = false;
        if (g_buttonHolder != nullptr && IsWaylandPlatform()) {
            QCoreApplication::postEvent(g_buttonHolder, new QEvent(kPointerLeftEvent));
        }
    }
}

bool ViewportWindow::TakeStrayMouseEvent(const QWindow* receiver, QEvent* event) {
    NoteCrossing(event);
    ViewportWindow* holder = g_buttonHolder;
    if (holder == nullptr || holder == receiver) {
        return false;
    }
    // The buttons are the holder's own record: Qt's Wayland platform forgets them when the
    // pointer enters another surface.
    switch (event->type()) {
        case QEvent::Enter: {  // the pointer coming in over the other window is a move there
            // Only a Wayland compositor moves a held pointer from one of the application's
            // surfaces to another (KWin). Qt's X11 platform passes on no enter while a button
            // pressed in one of the application's windows is held
            // (QXcbWindow::handleEnterNotifyEvent, Qt 6.4 and 6.8), so an enter reported there
            // comes from the pointer of no drag (another program's window going away from over
            // this one), and its place is no step of the drag.
            if (!IsWaylandPlatform()) {
                return false;
            }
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
