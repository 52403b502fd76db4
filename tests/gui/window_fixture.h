#pragma once

// The windows the GUI tests drive: the real main window as the application runs it (the
// MainWindowTest fixture), a lone viewport, the record of every context and frame, and moving
// the mouse in a viewport through Qt's events.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QSize>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "geometry/vector3.h"
#include "viewport/opengl_control.h"
#include "viewport/viewport_widget.h"

// Records what the viewports do: contexts created and released, frames rendered (in order), and
// the last picture of each viewport, read back from its back buffer before the swap.
class FrameRecorder : public ViewportObserver {
public:
    FrameRecorder() { COpenGLControl::SetObserver(this); }
    ~FrameRecorder() override { COpenGLControl::SetObserver(nullptr); }

    void ContextCreated(COpenGLControl& control) override;
    void FrameRendered(COpenGLControl& control) override;
    void ContextReleased(COpenGLControl& control) override;
    // Runs the event loop until no frame has been rendered for `quietMs` (at most ten seconds).
    void WaitForNoFrameFor(int quietMs) const;
    // Whether the last frame of viewport `id` has `viewport`'s present framebuffer size (its
    // logical size times its device-pixel ratio).
    bool LastFrameFits(int id, const ViewportWidget* viewport) const;

    // "created 1002", "frame 1003", "released 1004", ...; a release whose context could not be
    // made current on its window's surface at that moment is "released 1004 without its surface".
    std::vector<std::string> events;
    std::vector<int> frames;             // the viewport id of every frame, in order
    std::map<int, QImage> firstPicture;  // framebuffer pixels, top row first
    std::map<int, QImage> lastPicture;
    bool capturePictures = true;
};

// The device-pixel ratio this run was registered for: SWEEP_EXPECTED_RATIO, which CTest sets with
// QT_SCALE_FACTOR; by hand, QT_SCALE_FACTOR, or 1.
double RegisteredRatio();
// Whether `window` really has that ratio, so a suite registered for ratio 2 cannot silently run
// at 1.
::testing::AssertionResult HasRegisteredRatio(const QWindow* window);
// The same once the window has had up to two seconds to get it: Qt 6.8 on Wayland learns a
// window's scale from the compositor only after showing it, and guesses until then (the
// largest output's).
::testing::AssertionResult GetsRegisteredRatio(const QWindow* window);
// The same for the native window a widget is in.
::testing::AssertionResult GetsRegisteredRatio(const QWidget* widget);

// A viewport window of its own, `size` logical pixels, shown, bound to `control` as control `id`
// and with its context created.
std::unique_ptr<ViewportWidget> MakeLoneViewport(COpenGLControl& control, int id, QSize size);

// The framebuffer pixel of a plane point in a 2D viewport of the given client size.
QPoint PlaneToPixel(const CVector3& p, QSize clientSize);
// The logical position that Qt reports for a framebuffer pixel of `window`.
QPoint PixelToLogical(const ViewportWidget* window, QPoint pixel);

// The native window a viewport is in, and where a position in the viewport's logical pixels lies
// in it: the window system knows only that window, and hands its events to Qt there.
QWindow* NativeWindowOf(const ViewportWidget* viewport);
QPoint InNativeWindow(const ViewportWidget* viewport, QPoint logical);

// QTest's mouse calls on a viewport, handed to Qt at the viewport's place in its native window,
// as the window system hands them in: Qt then finds the widget under the pointer, or the widget
// holding the pointer's grab. A null position is the viewport's centre, as with QTest.
void MousePress(ViewportWidget* viewport, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers = {}, QPoint pos = QPoint(), int delay = -1);
void MouseRelease(ViewportWidget* viewport, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers = {}, QPoint pos = QPoint(), int delay = -1);
void MouseClick(ViewportWidget* viewport, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers = {}, QPoint pos = QPoint(), int delay = -1);
void MouseDClick(ViewportWidget* viewport, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers = {}, QPoint pos = QPoint(), int delay = -1);
void MouseMove(ViewportWidget* viewport, QPoint pos = QPoint(), int delay = -1);

// A mouse move to `logical` (in the viewport's logical pixels) or a release there, with the
// buttons QTest's presses hold, handed to Qt as the window system hands it in; nothing posted
// runs, so the viewport's step for a move waits, as it does while moves pile up behind a step.
void HandInMouseMove(ViewportWidget* viewport, QPointF logical);
void HandInMouseRelease(ViewportWidget* viewport, Qt::MouseButton button, QPointF logical);
// The same move put in Qt's queue of window-system events, as a platform that reads the display
// server on a thread of its own puts it there (Qt's Wayland and X11 platforms): the widget gets
// it when the event loop next delivers that queue.
void QueueMouseMove(ViewportWidget* viewport, QPointF logical);

// One mouse move to `logical` (in the viewport's logical pixels), with the buttons QTest's presses
// hold, handed to Qt as the window system hands it in and handled before this returns, the
// viewport's posted step for it included; unlike QTest::mouseMove, no other posted event runs, so
// whatever is recorded meanwhile happened inside the move's own handling.
void DeliverMouseMove(ViewportWidget* viewport, QPoint logical);

// The real main window, shown and exposed, as the application runs it; the editors' repaint
// requests reach it. Frames are recorded; the fixture fails a test that leaves an OpenGL error
// or a current context behind.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ViewportWidget* Viewport(int id) const { return dlg->GetViewport(id); }
    QSize ClientSize(int id) const;
    // The logical position of plane point `point` in editor `id`.
    QPoint GripOf(int id, const CVector3& point) const;
    // Drags control point `index` of `points` in editor `id` to the plane point `to`: a press on
    // it, one move (the frames it draws are what `recorder.frames` holds afterwards) and the
    // release; the point must have followed.
    void DragPointTo(int id, std::vector<CVector3>& points, int index, const CVector3& to);
    // Lets posted events (invalidations, exposure) run.
    void ProcessEvents();

    FrameRecorder recorder;
    std::unique_ptr<CMainDlg> dlg;
    int errorsAtStart = 0;
};
