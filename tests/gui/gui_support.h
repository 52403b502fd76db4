#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "geometry/vector3.h"
#include "viewport/opengl_control.h"
#include "viewport/viewport_window.h"

// Records what the viewports do: contexts created and released, frames rendered (in order), and
// the last picture of each viewport, read back from its back buffer before the swap.
class FrameRecorder : public ViewportObserver {
public:
    FrameRecorder() { COpenGLControl::SetObserver(this); }
    ~FrameRecorder() override { COpenGLControl::SetObserver(nullptr); }

    void ContextCreated(COpenGLControl& control) override;
    void FrameRendered(COpenGLControl& control) override;
    void ContextReleased(COpenGLControl& control) override;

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

// A viewport window of its own, `size` logical pixels, shown, bound to `control` as control `id`
// and with its context created.
std::unique_ptr<ViewportWindow> MakeLoneViewport(COpenGLControl& control, int id, QSize size);

// The back buffer of the current context, `size` pixels from its lower-left corner, top row
// first.
QImage ReadBackPicture(QSize size);

// An RGB colour read back from a picture.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const QImage& picture, QPoint pixel);
// Whether a pixel within `radius` of `pixel` has exactly this colour; either way the message
// says where it looked, what it found at the centre, and where the colour is if it is there.
::testing::AssertionResult HasColourNear(const QImage& picture, QPoint pixel, Rgb colour,
                                         int radius);
// Whether at least `count` pixels within `radius` of `pixel` have exactly this colour.
::testing::AssertionResult HasColourCountNear(const QImage& picture, QPoint pixel, Rgb colour,
                                              int radius, int count);

// The framebuffer pixel of a plane point in a 2D viewport of the given client size.
QPoint PlaneToPixel(const CVector3& p, QSize clientSize);
// The logical position that Qt reports for a framebuffer pixel of `window`.
QPoint PixelToLogical(const ViewportWindow* window, QPoint pixel);

// One mouse move to `logical`, with the buttons QTest's presses hold, sent to `window` and
// handled before this returns (QCoreApplication::sendEvent, then the viewport's step for it);
// unlike QTest::mouseMove, no other event is processed, so whatever is recorded meanwhile happened
// inside the move's own handling (a late exposure of the window cannot slip in).
void DeliverMouseMove(QWindow* window, QPoint logical);

class XServerPointer;

// Where a viewport lies on the X server's screen, in screen pixels: the top-left pixel of its
// framebuffer, and the screen. QT_SCALE_FACTOR scales about the screen's origin.
struct ScreenPlace {
    QPoint origin;
    QRect screen;
};
// Waits until the X server itself has the viewport where Qt put it (Qt reports a new position as
// soon as it asks for it, ahead of the server), and fails unless the viewport lies wholly on the
// screen, where the server's pointer can reach every pixel of it.
::testing::AssertionResult IsPlacedOnTheXScreen(const ViewportWindow* viewport,
                                                const XServerPointer& pointer, ScreenPlace* place);
// Whether Qt has seen exactly these mouse buttons held, within five seconds.
bool WaitForButtons(Qt::MouseButtons buttons);

// Whether this run can read what the display server's screen shows: always on X11; on Wayland
// when the compositor's own tool for it is named in SWEEP_SCREEN_GRAB (the suite's compositors
// are; a desktop session by hand is not). Otherwise *why says what is missing.
bool CanReadTheScreen(std::string* why);
// Whether the display server's screen shows every viewport of `dlg` with the picture `rendered`
// holds for it (the frame read back from its back buffer), within 2 levels per channel, each in
// its place in the window. On X11 the server's image of each viewport's window is compared; on
// Wayland the compositor's whole screen is read, each frame is searched for on it, and the
// places found must lie apart as the viewports do in the window. Waits up to ten seconds for
// the screen to catch up (a nested compositor can be slow to present); on failure the message names
// the file the last screen was saved to.
::testing::AssertionResult ScreenShowsTheFrames(const CMainDlg& dlg,
                                                const std::map<int, QImage>& rendered);

// The real main window, shown and exposed, as the application runs it; the editors' repaint
// requests reach it. Frames are recorded; the fixture fails a test that leaves an OpenGL error
// or a current context behind.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ViewportWindow* Viewport(int id) const { return dlg->GetViewport(id); }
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
