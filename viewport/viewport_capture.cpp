// ViewportWindow's pointer capture: the viewport a mouse button was pressed in holds the drag
// until its buttons are up, wherever the pointer goes, and loses it when it is hidden
// (viewport_window.h).
#include <QGuiApplication>
#include <QMouseEvent>

#include "viewport/viewport_window.h"

namespace {

ViewportWindow* g_buttonHolder = nullptr;  // see ViewportWindow::ButtonHolder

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
    // A drag of another viewport's that the window system brought here goes on there.
    return TakeStrayMouseEvent(this, event);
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
