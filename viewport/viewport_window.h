#pragma once

#include <QEvent>
#include <QPointer>
#include <QWindow>

#include "viewport/client_types.h"

class QSurfaceFormat;
class ViewportMessages;

// Double-buffered RGBA with a depth buffer, in a compatibility-profile context.
QSurfaceFormat ViewportSurfaceFormat();

// The message a viewport sends its main window to have every viewport repainted now
// (SendMainWindowPaint). The main window handles it in its event(); a viewport window that is
// its own main window repaints itself.
QEvent::Type MainWindowPaintEvent();

// The native child window behind one viewport: an OpenGL surface placed in the main window with
// QWidget::createWindowContainer. It turns the window system's events into the control's
// messages: exposure, update requests and main-window paints into frames, a new framebuffer size
// into OnSize, mouse events into button and move messages in framebuffer pixels, and its
// destruction into the control's destroy message.
class ViewportWindow : public QWindow {
    Q_OBJECT
public:
    explicit ViewportWindow(QWindow* parent = nullptr);
    ~ViewportWindow() override;

    // Routes this window's messages to `control` (null detaches).
    void Attach(ViewportMessages* control) { m_control = control; }
    ViewportMessages* Control() const { return m_control; }

    // Keys pressed while this window has the focus go to `target` (the main window), so that its
    // keyboard commands work wherever the focus sits.
    void SetKeyTarget(QObject* target) { m_keyTarget = target; }

    // The framebuffer size: the logical size times the device-pixel ratio.
    ClientRect ClientRectangle() const;

    // Renders one frame now and returns when it is on screen.
    void PaintNow();
    // A later frame, coalesced with any other request made before it runs.
    void Invalidate();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    ClientPoint ClientPosition(const QMouseEvent* event) const;
    // Tells the control when the framebuffer size differs from the one it knows, so that
    // glViewport, picking and the arcball follow before the next frame or mouse message.
    void SyncClientSize();
    // On Wayland a child window is a subsurface, and Qt 6.4 exposes it only if its parent was
    // exposed when it was shown; shown before the main window's first configure, it would never
    // be. Showing it again once the parent is exposed gets it its exposure.
    void ExposeWithParent();

    ViewportMessages* m_control = nullptr;
    QObject* m_keyTarget = nullptr;
    bool m_updatePending = false;
    QPointer<QWindow> m_watchedParent;
};
