#pragma once

#include <QEvent>
#include <QImage>
#include <QWidget>

#include "viewport/client_types.h"

class QSurfaceFormat;
class ViewportMessages;

// Double-buffered RGBA with a depth buffer, in a compatibility-profile context.
QSurfaceFormat ViewportSurfaceFormat();

// The message a viewport sends its main window to have every viewport repainted now
// (SendMainWindowPaint). The main window handles it in its event(); a viewport that has no main
// window is its own, and repaints itself.
QEvent::Type MainWindowPaintEvent();

// Posted to a viewport when a mouse move has arrived: the step it stands for runs when this event
// is handled, with the newest position the viewport has by then (see mouseMoveEvent).
QEvent::Type MouseMoveStepEvent();

// The widget behind one viewport: a plain widget in the main window, whose one native window is
// the only surface the window system sees. Its control draws each frame in a context of its own
// into an off-screen framebuffer of the widget's size in device pixels (window_system.cpp); the
// swap hands the finished picture here (Present), and the widget shows it on the screen before the
// swap returns. Qt's events become the control's messages: a new framebuffer size OnSize, mouse
// events button and move messages in framebuffer pixels, the widget's end the destroy message.
//
// A press gives the widget Qt's own pointer grab: the moves and the release of the buttons
// pressed here come to it wherever the pointer goes, inside the window or outside it.
//
// Mouse moves are merged, as the window system this design comes from merges them: a move only
// records the newest position, and one move message runs later with whatever position is newest
// by then, moves Qt has read from the display server and not delivered yet included. Qt's X11
// platform merges queued motion itself, but its Wayland platform delivers every motion the
// compositor sends (up to a thousand a second), and a step that draws three frames takes longer
// than that. A press or a release first runs the move still waiting, so a gesture
// ends exactly where the pointer was. (QWidget makes the second press of a double click a press.)
//
// viewport_widget.cpp holds the widget's life and its frames, viewport_input.cpp the mouse.
class ViewportWidget : public QWidget {
    Q_OBJECT
public:
    explicit ViewportWidget(QWidget* parent = nullptr);
    ~ViewportWidget() override;

    // Routes this viewport's messages to `control` (null detaches).
    void Attach(ViewportMessages* control) { m_control = control; }
    ViewportMessages* Control() const { return m_control; }

    // The main window this viewport sits in, which receives the main-window paints
    // (SendMainWindowPaint). Null (the default) makes the viewport its own main window.
    void SetMainWindow(QObject* mainWindow) { m_mainWindow = mainWindow; }
    QObject* MainWindow() const { return m_mainWindow; }

    // The framebuffer size: the logical size times the device-pixel ratio.
    ClientRect ClientRectangle() const;
    // The pixel of the native window the viewport's picture starts at: its place in the window
    // times the device-pixel ratio, rounded as the window's paint rounds it.
    QPoint DeviceOrigin() const;

    // Renders one frame now and returns when it is on the screen.
    void PaintNow();
    // A later frame, coalesced with any other request made before it runs.
    void Invalidate();

    // The picture the next frame is read back into, `size` framebuffer pixels, top row first
    // (the swap fills it); Present then shows it before returning: the widget repaints now, and
    // the window puts its part on the screen.
    QImage& NextPicture(QSize size);
    void Present();
    // The picture the widget shows: the last frame presented.
    const QImage& Picture() const { return m_picture; }

    // Runs the move message still waiting, if any; a press and a release do it first.
    void ApplyPendingMove();
    // Whether a move is recorded whose message has not run yet.
    bool HasPendingMove() const { return m_hasPendingMove; }
    // The buttons pressed here and not yet released.
    Qt::MouseButtons HeldButtons() const { return m_heldButtons; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ClientPoint ClientPosition(const QMouseEvent* event) const;
    // A press (`down`) or a release, after the move still waiting.
    void HandButton(QMouseEvent* event, bool down);
    // Releases `held` at the last point the control was told of: a drag whose release will not
    // come (the viewport was hidden) ends where its last move was.
    void ReleaseHeldButtons(Qt::MouseButtons held);
    // Tells the control when the framebuffer size differs from the one it knows, so that
    // glViewport, picking and the arcball follow before the next frame or mouse message.
    void SyncClientSize();

    ViewportMessages* m_control = nullptr;
    QObject* m_mainWindow = nullptr;
    bool m_updatePending = false;
    bool m_painting = false;  // in paintEvent: a frame drawn now is shown by that paint
    QImage m_picture;
    // The newest mouse move not yet handed to the control, and whether its step is posted.
    bool m_hasPendingMove = false;
    bool m_moveStepPosted = false;
    bool m_moveStepWaited = false;  // put off once for the moves Qt had not delivered yet
    uint32_t m_pendingFlags = 0;
    ClientPoint m_pendingPoint{0, 0};
    Qt::MouseButtons m_heldButtons;
    // Where the control was last told the pointer was (a press, a move step or a release).
    ClientPoint m_lastPoint{0, 0};
};
