#pragma once

#include <QEvent>
#include <QWindow>

#include "viewport/client_types.h"

class QSurfaceFormat;
class ViewportMessages;

// Double-buffered RGBA with a depth buffer, in a compatibility-profile context.
QSurfaceFormat ViewportSurfaceFormat();

// The message a viewport sends its main window to have every viewport repainted now
// (SendMainWindowPaint). The main window handles it in its event(); a viewport window that has
// no main window is its own, and repaints itself.
QEvent::Type MainWindowPaintEvent();

// Posted to the main window when a viewport needs the main window's own surface presented again
// (ViewportWindow::AskMainWindowToPresent, on Wayland): the main window then repaints itself.
QEvent::Type MainWindowPresentEvent();

// Posted to a viewport window when a mouse move has arrived: the step it stands for runs when
// this event is handled, with the newest position the window has by then (see
// ViewportWindow::mouseMoveEvent).
QEvent::Type MouseMoveStepEvent();

// The native child window behind one viewport: an OpenGL surface placed in the main window with
// QWidget::createWindowContainer. It turns the window system's events into the control's
// messages: exposure, update requests and main-window paints into frames, a new framebuffer size
// into OnSize, mouse events into button and move messages in framebuffer pixels, and the end of
// its native surface into the control's destroy message.
//
// Mouse moves are merged, as the window system this design comes from merges them: a move only
// records the newest position, and one move message runs later with whatever position is newest
// by then, once the moves waiting behind it have been taken in. Qt's X11 platform merges queued
// motion itself, but its Wayland platform delivers every motion the compositor sends (up to a
// thousand a second), and a step that draws three frames takes longer than that; without merging
// a drag falls seconds behind the hand. A press, a release or the pointer leaving first runs the
// move still waiting, so a gesture ends exactly where the pointer was.
//
// The class's code lives in four files, one a role: viewport_window.cpp the window's life and
// its frames, viewport_presenting.cpp when a frame reaches the screen and the watch over the
// top-level window, viewport_input.cpp the mouse and keys and the merging of moves,
// viewport_capture.cpp which viewport holds a drag.
class ViewportWindow : public QWindow {
    Q_OBJECT
public:
    explicit ViewportWindow(QWindow* parent = nullptr);
    ~ViewportWindow() override;

    // Routes this window's messages to `control` (null detaches).
    void Attach(ViewportMessages* control) { m_control = control; }
    ViewportMessages* Control() const { return m_control; }

    // The main window this viewport sits in: it receives the main-window paints
    // (SendMainWindowPaint), the requests to present its own surface again, and the keys pressed
    // while this window has the focus, so that its keyboard commands work wherever the focus
    // sits. Null (the default) makes the viewport its own main window.
    void SetMainWindow(QObject* mainWindow) { m_mainWindow = mainWindow; }
    QObject* MainWindow() const { return m_mainWindow; }

    // The framebuffer size: the logical size times the device-pixel ratio.
    ClientRect ClientRectangle() const;

    // Renders one frame now and returns when it is on screen.
    void PaintNow();
    // A later frame, coalesced with any other request made before it runs.
    void Invalidate();

    // Runs the move message still waiting, if any; a press, a release and the pointer leaving
    // do it first.
    void ApplyPendingMove();
    // The viewport a mouse button was pressed in and is still held for (null when none is).
    static ViewportWindow* ButtonHolder();
    // Ends the drag the button holder has, as if its buttons had been released where its last
    // move was: called when the release will never come (the holder is hidden, or the pointer
    // has left the application's windows). Nothing when no viewport holds a button.
    static void EndCapture();
    // The window system keeps the pointer for the viewport a button was pressed in until the
    // buttons are up; where a compositor gives the pointer to the surface under it instead (KWin
    // does, once the pointer leaves the viewport's), the pointer coming in over another window,
    // and the moves and the release that reach it, belong to that viewport's drag. Called with
    // an event that reached `receiver` (another viewport, or the main window's own window),
    // this hands such an event to the viewport holding the button, at the same place on the
    // screen, so a drag follows the pointer beyond its viewport and ends with its release
    // wherever that is. True when the event was taken and the receiver should drop it.
    static bool TakeStrayMouseEvent(const QWindow* receiver, QEvent* event);
    // How this viewport's native surface stands towards the screen, as Qt has told it: the one
    // record MayPresent reads. It starts over with each native surface.
    enum class Exposure {
        kUntold,         // no expose event yet
        kToldUnexposed,  // told "unexposed" before it was ever exposed
        kExposed,
        kWasExposed,  // exposed before, unexposed now
    };
    // Whether a frame swapped now reaches the screen. Where the window is exposed, it does. On
    // Wayland Qt counts a window whose frame callback comes later than 100 ms as unexposed until
    // that callback arrives (mutter sends it only after the next commit), and a child window
    // takes its exposure from its top-level window's at the time it is told of it: a viewport
    // told while its top-level window waited for a late first frame callback stays unexposed
    // after that window is shown, and Qt tells it nothing more (Qt 6.4 and 6.8). So a viewport
    // that is shown may also present when it has been exposed before, or when it has been told
    // of its exposure once (whatever Qt said) and its top-level window is exposed.
    bool MayPresent() const;
    // Told by the swap that a frame went to the window system. After the first frame of a
    // native surface the main window presents again on Wayland (AskMainWindowToPresent),
    // whether or not Qt counted the viewport exposed then.
    void Presented();
    // Told by the watch over its top-level window that that window has taken an exposure: a
    // frame this viewport owes since an exposure of its own is drawn once that window's own
    // handling of it (its paint) has run, unless a frame answers it first (OweFrame).
    void TopLevelExposed();
    // Whether a move is recorded whose message has not run yet.
    bool HasPendingMove() const { return m_hasPendingMove; }

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Input (viewport_input.cpp).
    ClientPoint ClientPosition(const QMouseEvent* event) const;
    // The move steps, the pointer leaving and the capture's events; true when taken.
    bool InputEvent(QEvent* event);
    // Releases `held` at the last point the control was told of.
    void ReleaseHeldButtons(Qt::MouseButtons held);
    // Capture (viewport_capture.cpp).
    void Capture(Qt::MouseButtons buttons);
    void ReleasedButtons(Qt::MouseButtons stillHeld);
    bool CaptureEvent(QEvent* event);
    // Follows the pointer's crossings into and out of the application's windows.
    static void NoteCrossing(const QEvent* event);
    void DropCapture();

    // Presenting (viewport_presenting.cpp).
    // Follows the native surface through show, hide and its end, and draws a frame an exposure
    // is still owed; true when the event was this module's alone (the window's own handling goes
    // on after the others).
    bool PresentingEvent(QEvent* event);
    void StartSurfaceOver();
    // Has an exposure answered by a frame presented in this turn of the event loop, or by one
    // drawn once the turn is over (or once the top-level window has taken its exposure, where it
    // has not yet).
    void OweFrame();
    void PostOwedFrame();
    bool PresentedThisTurn() const;
    // Told before a viewport window is hidden (or shown): on Qt 6.4's Wayland platform the frame
    // callbacks of the last frames come in first (viewport_presenting.cpp). Static: ~QWindow hides
    // the window too, when it is a ViewportWindow no more.
    static void VisibleChanged(bool visible);
    // Makes sure the top-level window this viewport sits in is watched on its viewports' behalf.
    void WatchTopLevel();
    void AskMainWindowToPresent();

    // Tells the control when the framebuffer size differs from the one it knows, so that
    // glViewport, picking and the arcball follow before the next frame or mouse message.
    void SyncClientSize();
    // Tells the control its native surface is about to go, while a context can still be made
    // current on it; once only.
    void Destroyed();

    ViewportMessages* m_control = nullptr;
    QObject* m_mainWindow = nullptr;
    bool m_updatePending = false;
    Exposure m_exposure = Exposure::kUntold;
    bool m_presentedOnSurface = false;  // a frame has been swapped on this native surface
    bool m_frameOwed = false;           // exposed, and no frame presented in that turn yet
    bool m_owedFramePosted = false;
    // The turn of the event loop the last frame was presented in, and its framebuffer size.
    uint64_t m_presentedTurn = 0;
    QSize m_presentedSize;
    // The newest mouse move not yet handed to the control, and whether its step is posted.
    bool m_hasPendingMove = false;
    bool m_moveStepPosted = false;
    uint32_t m_pendingFlags = 0;
    ClientPoint m_pendingPoint{0, 0};
    // The buttons held since the last press or release here (see TakeStrayMouseEvent).
    Qt::MouseButtons m_heldButtons;
    // Where the control was last told the pointer was (a press, a move step or a release).
    ClientPoint m_lastPoint{0, 0};
};
