/*
 * Supports the GUI tests by driving the viewports with synthetic input and checking what they
 * draw, in the framebuffer and on the real screen. A recorder logs context and frame events and
 * can read back each frame; the fixture waits for the window to settle, so that those logs hold
 * only what the test caused. Positions pass from plane coordinates to framebuffer pixels to
 * logical pixels before they become mouse events. The screen checks take the recorded frames and
 * look for them in a window grab on X11, or in a whole-screen grab from an external tool
 * elsewhere, retrying until they match or time runs out.
 */
#include "tests/gui/gui_support.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include "geometry/curve_model.h"
#include "tests/gui/x_server_pointer.h"

// Contexts and frames go into the same events list, so a test can check their relative order, such
// as "created 5" before "frame 5" for control id 5.
void FrameRecorder::ContextCreated(COpenGLControl& control) {
    events.push_back("created " + std::to_string(control.GetDlgCtrlID()));
}

void FrameRecorder::ContextReleased(COpenGLControl& control) {
    // Whatever the context still has to delete it can delete only while it can be made current
    // on its surface, and OpenGL then answers.
    const bool live = control.MakeCurrent() && glGetString(GL_VERSION) != nullptr;
    // The probe above made this context current. It is let go again because TearDown expects no
    // context to be current once the last operation is over.
    MakeNoneCurrent();
    events.push_back("released " + std::to_string(control.GetDlgCtrlID()) +
                     (live ? "" : " without its surface"));
}

// Must run while the control's context is current and before the buffers are swapped, because the
// picture is read from the back buffer of whichever context is current.
void FrameRecorder::FrameRendered(COpenGLControl& control) {
    const int id = control.GetDlgCtrlID();
    events.push_back("frame " + std::to_string(id));
    frames.push_back(id);
    if (!capturePictures) {
        return;
    }
    // The client rectangle is in framebuffer pixels and starts at 0, 0, so right and bottom serve
    // directly as the picture's width and height.
    const ClientRect& rect = control.GetClientRectangle();
    lastPicture[id] = ReadBackPicture(QSize(rect.right, rect.bottom));
    // emplace does nothing when the id already has an entry, so firstPicture keeps the earliest
    // captured frame while lastPicture is overwritten by each new one.
    firstPicture.emplace(id, lastPicture[id]);
}

// The first variable that is set and not empty wins. With SWEEP_EXPECTED_RATIO=1.5 and
// QT_SCALE_FACTOR=2 the result is 1.5; with neither it is 1. Text that is not a number yields 0
// from atof.
double RegisteredRatio() {
    for (const char* name : {"SWEEP_EXPECTED_RATIO", "QT_SCALE_FACTOR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return std::atof(value);
        }
    }
    return 1.0;
}

::testing::AssertionResult HasRegisteredRatio(const QWindow* window) {
    // An exact comparison with no tolerance, so the variable has to spell out the very ratio Qt
    // reports.
    if (window->devicePixelRatio() == RegisteredRatio()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the window's device-pixel ratio is " << window->devicePixelRatio()
           << ", but this test was registered for " << RegisteredRatio()
           << " (QT_SCALE_FACTOR did not reach the test?)";
}

// The caller owns the returned window; the control is handed only a plain pointer to it. The
// control is attached and its OpenGL set up before show, so it is ready when the first exposure
// arrives.
std::unique_ptr<ViewportWindow> MakeLoneViewport(COpenGLControl& control, int id, QSize size) {
    auto window = std::make_unique<ViewportWindow>();
    // No title bar: on Wayland Qt would draw one into the viewport's own context and
    // framebuffer, which a viewport inside the main window never has.
    window->setFlag(Qt::FramelessWindowHint);
    window->resize(size);
    control.SubclassWindow(id, window.get());
    control.InitializeOpenGL();
    window->show();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. The test goes on after a mismatch.
    EXPECT_TRUE(HasRegisteredRatio(window.get()));
    return window;
}

// The pixel must lie inside the picture; callers check that first. Alpha is dropped.
Rgb PixelAt(const QImage& picture, QPoint pixel) {
    const QRgb c = picture.pixel(pixel);
    return Rgb{qRed(c), qGreen(c), qBlue(c)};
}

namespace {

// Searches the square of side 2 * radius + 1 centred on the pixel, so radius 2 covers 25 pixels.
// Colours must match exactly. On return `found` holds the last match in reading order, and is
// untouched when there is none.
int CountColourNear(const QImage& picture, QPoint pixel, Rgb colour, int radius, QPoint* found) {
    int count = 0;
    for (int y = pixel.y() - radius; y <= pixel.y() + radius; ++y) {
        for (int x = pixel.x() - radius; x <= pixel.x() + radius; ++x) {
            // Near an edge the square sticks out of the picture; the part outside counts as no
            // match.
            if (!picture.rect().contains(x, y)) {
                continue;
            }
            const Rgb c = PixelAt(picture, QPoint(x, y));
            if (c.r == colour.r && c.g == colour.g && c.b == colour.b) {
                *found = QPoint(x, y);
                ++count;
            }
        }
    }
    return count;
}

std::string Describe(const QImage& picture, QPoint pixel, Rgb colour, int radius) {
    std::string text = "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
                       std::to_string(colour.b) + ") within " + std::to_string(radius) +
                       " pixels of " + std::to_string(pixel.x()) + ", " +
                       std::to_string(pixel.y()) + "; the pixel there is ";
    // Tested before PixelAt, which needs a pixel inside the picture.
    if (!picture.rect().contains(pixel)) {
        return text + "outside the " + std::to_string(picture.width()) + "x" +
               std::to_string(picture.height()) + " picture";
    }
    const Rgb c = PixelAt(picture, pixel);
    return text + "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
           std::to_string(c.b) + ")";
}

}  // namespace

::testing::AssertionResult HasColourCountNear(const QImage& picture, QPoint pixel, Rgb colour,
                                              int radius, int count) {
    QPoint found;
    const int n = CountColourNear(picture, pixel, colour, radius, &found);
    // The success text is filled in too, so that EXPECT_FALSE on this result can say where the
    // unwanted colour was seen.
    if (n >= count) {
        return ::testing::AssertionSuccess()
               << n << " pixels of " << Describe(picture, pixel, colour, radius) << ", one at "
               << found.x() << ", " << found.y();
    }
    return ::testing::AssertionFailure() << n << " pixels (of at least " << count << ") of "
                                         << Describe(picture, pixel, colour, radius);
}

::testing::AssertionResult HasColourNear(const QImage& picture, QPoint pixel, Rgb colour,
                                         int radius) {
    return HasColourCountNear(picture, pixel, colour, radius, 1);
}

// The plane spans -10 to 10 on both axes, with y pointing up while pixel rows run down. In a
// 400x300 client, (5, -5) gives x = 15 / 20 * 400 = 300 and y = 15 / 20 * 300 = 225. The far edge,
// x = 10, gives 400, one past the last column.
QPoint PlaneToPixel(const CVector3& p, QSize clientSize) {
    return QPoint(static_cast<int>(std::floor((p.x + 10.0) / 20.0 * clientSize.width())),
                  static_cast<int>(std::floor((10.0 - p.y) / 20.0 * clientSize.height())));
}

// Mouse events take whole logical pixels, so the result can be up to half a logical pixel off: at
// ratio 1.5, pixel 301 becomes 200.67 and rounds to 201, which is pixel 301.5.
QPoint PixelToLogical(const ViewportWindow* window, QPoint pixel) {
    const double ratio = window->devicePixelRatio();
    return QPoint(qRound(pixel.x() / ratio), qRound(pixel.y() / ratio));
}

void DeliverMouseMove(QWindow* window, QPoint logical) {
    // The buttons QTest's presses left held, as the application has them.
    QMouseEvent move(QEvent::MouseMove, QPointF(logical), QPointF(logical),
                     window->mapToGlobal(QPointF(logical)), Qt::NoButton,
                     QGuiApplication::mouseButtons(), Qt::NoModifier);
    // sendEvent calls the handler directly and returns when it is done, which is why the event can
    // live on the stack and why the pending move exists by the time it is applied below.
    QCoreApplication::sendEvent(window, &move);
    // The viewport merges moves and runs the step later (ViewportWindow::mouseMoveEvent); run it
    // now, as the event loop would next.
    if (auto* viewport = qobject_cast<ViewportWindow*>(window)) {
        viewport->ApplyPendingMove();
    }
}

::testing::AssertionResult IsPlacedOnTheXScreen(const ViewportWindow* viewport,
                                                const XServerPointer& pointer, ScreenPlace* place) {
    const double ratio = viewport->devicePixelRatio();
    const ClientRect client = viewport->ClientRectangle();
    const QRect screen = viewport->screen()->geometry();
    // Qt reports logical coordinates while the X server counts device pixels, hence the ratio.
    // Both fields of `place` are filled in before the checks, so they are set on failure as well.
    place->origin = viewport->mapToGlobal(QPoint(0, 0)) * ratio;
    place->screen = QRect(screen.topLeft() * ratio, screen.size() * ratio);
    if (!place->screen.contains(QRect(place->origin, QSize(client.right, client.bottom)))) {
        return ::testing::AssertionFailure()
               << "the viewport is not wholly on the " << place->screen.width() << "x"
               << place->screen.height() << " screen";
    }
    // The window manager moves windows asynchronously, so Qt's idea of the position can run ahead
    // of the server's. qWaitFor keeps processing events while it polls.
    if (!QTest::qWaitFor([&] {
            return pointer.IsWindowAt(viewport->winId(), place->origin.x(), place->origin.y());
        })) {
        return ::testing::AssertionFailure() << "the X server never put the viewport at "
                                             << place->origin.x() << ", " << place->origin.y();
    }
    return ::testing::AssertionSuccess();
}

bool WaitForButtons(Qt::MouseButtons buttons) {
    // The button state changes only as Qt handles the input events, so the wait has to run the
    // event loop; returns false if the state is not reached within qWaitFor's default timeout.
    return QTest::qWaitFor([&] { return QGuiApplication::mouseButtons() == buttons; });
}

void MainWindowTest::SetUp() {
    // Taken before the window exists, so TearDown's comparison also covers errors raised while the
    // contexts are created.
    errorsAtStart = COpenGLControl::GetErrorCount();
    *GetCurveModel() = CurveModel();  // the defaults, whatever an earlier test in this process did
    dlg = std::make_unique<CMainDlg>();
    CMainDlg* window = dlg.get();
    dlg->Create();
    dlg->show();
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but GoogleTest still
    // calls TearDown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << "the main window never appeared";
    ASSERT_TRUE(HasRegisteredRatio(dlg->windowHandle()));
    for (int id : {CMainDlg::IDC_VIEWPORT1, CMainDlg::IDC_VIEWPORT2, CMainDlg::IDC_VIEWPORT3}) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewport(id))) << "viewport " << id;
    }
    // Let the window system's exposures and activation settle, so no stray frame lands in a
    // test's record: wait until 50 ms pass without a frame (at most 2 s on a busy machine).
    QElapsedTimer total;
    QElapsedTimer quiet;
    total.start();
    quiet.start();
    size_t framesSeen = recorder.frames.size();
    while (quiet.elapsed() < 50 && total.elapsed() < 2000) {
        QTest::qWait(10);
        // Each new frame restarts the quiet period. With frames at 0, 30 and 70 ms the loop ends
        // at about 120 ms; `total` is never restarted and so bounds the wait.
        if (recorder.frames.size() != framesSeen) {
            framesSeen = recorder.frames.size();
            quiet.restart();
        }
    }
    // The first frames of all three, so every context holds its matrices.
    window->OnPaint();
    ProcessEvents();
}

void MainWindowTest::TearDown() {
    // Checked before the window is destroyed, because destroying it releases contexts and would
    // change which one is current.
    EXPECT_FALSE(QOpenGLContext::currentContext() != nullptr)
        << "a context was left current after the test's last operation";
    // Goes before the error count is compared, so errors raised while the contexts are torn down
    // are counted too.
    dlg.reset();
    EXPECT_EQ(errorsAtStart, COpenGLControl::GetErrorCount()) << "an OpenGL error in a frame";
}

// Needs the right context current and its back buffer not yet swapped. Both sides use four bytes
// per pixel, so a row is 4 * width bytes with no padding and glReadPixels can fill the image's
// memory directly.
QImage ReadBackPicture(QSize size) {
    QImage picture(size, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    // OpenGL delivers the bottom row first while QImage stores the top row first, so the picture
    // is flipped vertically.
    return picture.mirrored();
}

QSize MainWindowTest::ClientSize(int id) const {
    const ClientRect& rect = Viewport(id)->Control()->GetClientRectangle();
    return QSize(rect.right, rect.bottom);
}

// The logical position at which to press or release the mouse to hit a point of the plane in this
// viewport.
QPoint MainWindowTest::GripOf(int id, const CVector3& point) const {
    return PixelToLogical(Viewport(id), PlaneToPixel(point, ClientSize(id)));
}

// `points` must be the list the viewport edits, not a copy, since the result of the drag is read
// from it at the end.
void MainWindowTest::DragPointTo(int id, std::vector<CVector3>& points, int index,
                                 const CVector3& to) {
    ViewportWindow* editor = Viewport(id);
    const QPoint end = GripOf(id, to);
    QTest::mousePress(editor, Qt::LeftButton, {}, GripOf(id, points[index]));
    // Cleared after the press, so the record holds just the frames caused by the move and the
    // release.
    recorder.frames.clear();
    DeliverMouseMove(editor, end);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, end);
    // The tolerance absorbs rounding to whole pixels: in a viewport 400 pixels wide one pixel is
    // 20 / 400 = 0.05 units, so 0.1 is two pixels.
    EXPECT_NEAR(to.x, points[index].x, 0.1) << "the drag missed the point";
}

// The second pass picks up events that handlers posted during the first, such as a repaint asked
// for by an input handler.
void MainWindowTest::ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

namespace {

const int kScreenTolerance = 2;  // levels per channel

// Alpha is ignored, as a screen grab carries none of use. Red 100 against 102 is the same, 100
// against 103 is not.
bool SameWithin(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kScreenTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kScreenTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kScreenTolerance;
}

// Pixels of `picture` that differ from `screen` at `origin` by more than the tolerance.
int CountDiffering(const QImage& screen, QPoint origin, const QImage& picture) {
    // The picture placed at `origin` must fit inside the screen, as the rows are read without
    // bounds checks. Both images must be in a 32-bit format laid out as QRgb, which is why callers
    // convert to Format_RGB32 first.
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* shown = reinterpret_cast<const QRgb*>(screen.constScanLine(origin.y() + y));
        const auto* drawn = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            differing += !SameWithin(shown[origin.x() + x], drawn[x]);
        }
    }
    return differing;
}

// Every place on `screen` where `picture` appears whole. Pixels of the picture's rarest colours
// are tried first at each place, so nearly every place is turned down at the first of them.
std::vector<QPoint> FindOnScreen(const QImage& screen, const QImage& picture) {
    // Counts exact colours over the whole picture; a plain background gets a high count, thin
    // curves and points a low one.
    std::map<QRgb, int> frequency;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            ++frequency[line[x]];
        }
    }
    std::vector<std::pair<int, QPoint>> byRarity;
    for (int y = 0; y < picture.height(); y += 3) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        // Samples every third pixel of every third row, shifting the start: row 0 takes columns 0,
        // 3, 6, row 3 takes 1, 4, 7 and row 6 takes 2, 5, 8. Vertical lines one pixel wide are
        // thus still met in some rows.
        for (int x = (y / 3) % 3; x < picture.width(); x += 3) {
            byRarity.emplace_back(frequency[line[x]], QPoint(x, y));
        }
    }
    // Stable, so equally rare pixels stay in reading order and the choice of probes is the same on
    // each run.
    std::stable_sort(byRarity.begin(), byRarity.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<QPoint, QRgb>> probes;
    // At most 32 probes, spread out rather than all taken from the very rarest neighbours. A
    // 400x300 picture gives 13334 samples, so the step is 1 + 66 = 67 and the last probe is at
    // index 2077; below 200 samples the step is 1.
    for (size_t i = 0; i < byRarity.size() && probes.size() < 32; i += 1 + byRarity.size() / 200) {
        probes.emplace_back(byRarity[i].second, picture.pixel(byRarity[i].second));
    }
    std::vector<QPoint> found;
    // The bounds keep the whole picture on the screen, as CountDiffering requires. A picture
    // larger than the screen in either direction finds no place.
    for (int oy = 0; oy + picture.height() <= screen.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= screen.width(); ++ox) {
            bool candidate = true;
            for (const auto& [p, colour] : probes) {
                const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(oy + p.y()));
                if (!SameWithin(line[ox + p.x()], colour)) {
                    candidate = false;
                    break;
                }
            }
            // Probes can only rule a place out; a match needs the comparison of every pixel, with
            // none beyond the tolerance.
            if (candidate && CountDiffering(screen, QPoint(ox, oy), picture) == 0) {
                found.emplace_back(ox, oy);
            }
        }
    }
    return found;
}

// Runs the command in SWEEP_SCREEN_GRAB with the output path as its last argument. The variable
// must name a program, which CanReadTheScreen lets a test check beforehand. On failure returns a
// null image and sets `error`.
QImage GrabTheCompositorsScreen(std::string* error) {
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("SWEEP_SCREEN_GRAB"));
    const QString file = QDir::temp().filePath(
        QStringLiteral("sweep-screen-%1.png").arg(QCoreApplication::applicationPid()));
    // Removes the picture of an earlier attempt, so that a tool which exits with 0 but writes
    // nothing is noticed instead of the old screen being read again.
    QFile::remove(file);
    const QString program = command.takeFirst();
    command << file;
    QProcess grab;
    grab.start(program, command);
    // waitForFinished also returns false when the program could not be started, so this covers a
    // missing tool, a hang of 20 seconds, a crash and a failing exit code.
    if (!grab.waitForFinished(20000) || grab.exitStatus() != QProcess::NormalExit ||
        grab.exitCode() != 0) {
        *error = "the screen could not be read with '" +
                 qEnvironmentVariable("SWEEP_SCREEN_GRAB").toStdString() +
                 "': " + grab.readAllStandardError().toStdString();
        return QImage();
    }
    QImage screen(file);
    if (screen.isNull()) {
        *error = "the screen read back (" + file.toStdString() + ") is no picture";
    }
    // Converting a null image gives a null image, so the caller needs to test only isNull. The
    // file is left on disk for the failure messages to point to.
    return screen.convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult CompareOnTheXServer(const CMainDlg& dlg,
                                               const std::map<int, QImage>& rendered) {
    for (const auto& [id, picture] : rendered) {
        ViewportWindow* viewport = dlg.GetViewport(id);
        const QImage shown = viewport->screen()
                                 ->grabWindow(viewport->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // Comes before the pixel comparison, which walks the frame's rows and columns in the grab
        // and would read past its end if the grab were smaller.
        if (shown.size() != picture.size()) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": the server shows " << shown.width() << "x"
                   << shown.height() << " pixels for a frame of " << picture.width() << "x"
                   << picture.height();
        }
        const int differing = CountDiffering(shown, QPoint(0, 0), picture);
        if (differing != 0) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": " << differing
                   << " pixels on the X server's screen differ from the frame rendered";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CompareOnTheCompositorsScreen(const CMainDlg& dlg,
                                                         const std::map<int, QImage>& rendered) {
    std::string error;
    const QImage screen = GrabTheCompositorsScreen(&error);
    if (screen.isNull()) {
        return ::testing::AssertionFailure() << error;
    }
    // The same path that GrabTheCompositorsScreen builds, so the two must be changed together.
    const QString saved = QDir::temp().filePath(
        QStringLiteral("sweep-screen-%1.png").arg(QCoreApplication::applicationPid()));
    std::map<int, QPoint> places;
    for (const auto& [id, picture] : rendered) {
        const std::vector<QPoint> found = FindOnScreen(screen, picture);
        if (found.empty()) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": its last frame is nowhere on the compositor's "
                   << screen.width() << "x" << screen.height() << " screen (saved to "
                   << saved.toStdString() << ")";
        }
        // FindOnScreen scans row by row, so this is the topmost match, and the leftmost within
        // that row, if the frame appears more than once.
        places[id] = found.front();
    }
    // The viewports lie apart on the screen as their containers do in the window, in
    // framebuffer pixels; a viewport shown in another's place fails here.
    const double ratio = dlg.GetViewport(CMainDlg::IDC_VIEWPORT1)->devicePixelRatio();
    // The viewport with the lowest id is the reference. Comparing offsets from it avoids needing
    // the window's own position, which Wayland does not tell a client.
    const auto first = places.begin();
    const QPoint firstInWindow = dlg.GetViewportContainer(first->first)->pos();
    for (const auto& [id, place] : places) {
        const QPointF expected =
            QPointF(dlg.GetViewportContainer(id)->pos() - firstInWindow) * ratio;
        const QPoint actual = place - first->second;
        // One pixel of slack for fractional ratios. At 1.5, containers 201 logical pixels apart
        // should be 301.5 apart on the screen: 301 and 302 pass, 300 and 303 fail.
        if (std::abs(actual.x() - expected.x()) > 1 || std::abs(actual.y() - expected.y()) > 1) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << " is shown at (" << actual.x() << ", " << actual.y()
                   << ") from viewport " << first->first << ", where the window has it at ("
                   << expected.x() << ", " << expected.y() << ") (screen saved to "
                   << saved.toStdString() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// Lets a test skip itself, with `why` as the reason, where the screen cannot be read. `why` is
// written only when the result is false.
bool CanReadTheScreen(std::string* why) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("SWEEP_SCREEN_GRAB")) {
        return true;
    }
    *why = "the " + QGuiApplication::platformName().toStdString() +
           " platform gives a client no way to read the screen, and SWEEP_SCREEN_GRAB names no "
           "tool of the compositor's that does";
    return false;
}

::testing::AssertionResult ScreenShowsTheFrames(const CMainDlg& dlg,
                                                const std::map<int, QImage>& rendered) {
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    std::map<int, QImage> pictures;
    for (const auto& [id, picture] : rendered) {
        // Recorded frames are RGBA8888, whose byte order differs from QRgb on little-endian
        // machines; without the conversion red and blue would be compared with each other.
        pictures[id] = picture.convertToFormat(QImage::Format_RGB32);
    }
    // The server or compositor may still be taking the last frames: give it a moment.
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    QElapsedTimer waited;
    waited.start();
    // The body runs at least once, and on a timeout the result of the last attempt is returned.
    // The limit is tested only between attempts, so a slow screen grab can carry the total past 10
    // seconds.
    do {
        result =
            x11 ? CompareOnTheXServer(dlg, pictures) : CompareOnTheCompositorsScreen(dlg, pictures);
        if (result) {
            return result;
        }
        // Waits in the event loop, so that exposures and other window system events are still
        // handled between attempts.
        QTest::qWait(100);
    } while (waited.elapsed() < 10000);
    return result;
}
