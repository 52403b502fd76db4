#include "tests/gui/window_fixture.h"

#include <GL/gl.h>

#include <private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include "geometry/curve_model.h"
#include "tests/gui/pictures.h"

void FrameRecorder::ContextCreated(COpenGLControl& control) {
    events.push_back("created " + std::to_string(control.GetDlgCtrlID()));
}

void FrameRecorder::ContextReleased(COpenGLControl& control) {
    // Whatever the context still has to delete it can delete only while it can be made current
    // on its surface, and OpenGL then answers.
    const bool live = control.MakeCurrent() && glGetString(GL_VERSION) != nullptr;
    MakeNoneCurrent();
    events.push_back("released " + std::to_string(control.GetDlgCtrlID()) +
                     (live ? "" : " without its surface"));
}

void FrameRecorder::WaitForNoFrameFor(int quietMs) const {
    QElapsedTimer total;
    total.start();
    size_t seen = frames.size();
    for (int quiet = 0; quiet < quietMs && total.elapsed() < 10000;) {
        QTest::qWait(10);
        quiet = frames.size() == seen ? quiet + 10 : 0;
        seen = frames.size();
    }
}

bool FrameRecorder::LastFrameFits(int id, const ViewportWidget* viewport) const {
    const auto last = lastPicture.find(id);
    return last != lastPicture.end() &&
           last->second.size() == viewport->size() * viewport->devicePixelRatioF();
}

void FrameRecorder::FrameRendered(COpenGLControl& control) {
    const int id = control.GetDlgCtrlID();
    events.push_back("frame " + std::to_string(id));
    frames.push_back(id);
    if (!capturePictures) {
        return;
    }
    const ClientRect& rect = control.GetClientRectangle();
    lastPicture[id] = ReadBackPicture(QSize(rect.right, rect.bottom));
    firstPicture.emplace(id, lastPicture[id]);
}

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
    if (window->devicePixelRatio() == RegisteredRatio()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the window's device-pixel ratio is " << window->devicePixelRatio()
           << ", but this test was registered for " << RegisteredRatio()
           << " (QT_SCALE_FACTOR did not reach the test?)";
}

::testing::AssertionResult GetsRegisteredRatio(const QWindow* window) {
    // The answer is HasRegisteredRatio's, with its message, once the wait is over either way.
    static_cast<void>(
        QTest::qWaitFor([&] { return window->devicePixelRatio() == RegisteredRatio(); }, 2000));
    return HasRegisteredRatio(window);
}

::testing::AssertionResult GetsRegisteredRatio(const QWidget* widget) {
    const QWindow* window = widget->window()->windowHandle();
    if (window == nullptr) {
        return ::testing::AssertionFailure() << "the widget is in no native window";
    }
    return GetsRegisteredRatio(window);
}

std::unique_ptr<ViewportWidget> MakeLoneViewport(COpenGLControl& control, int id, QSize size) {
    auto window = std::make_unique<ViewportWidget>();
    // No title bar: a viewport inside the main window has none either.
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->resize(size);
    control.SubclassWindow(id, window.get());
    control.InitializeOpenGL();
    window->show();
    EXPECT_TRUE(GetsRegisteredRatio(window.get()));
    return window;
}

QPoint PlaneToPixel(const CVector3& p, QSize clientSize) {
    return QPoint(static_cast<int>(std::floor((p.x + 10.0) / 20.0 * clientSize.width())),
                  static_cast<int>(std::floor((10.0 - p.y) / 20.0 * clientSize.height())));
}

QPoint PixelToLogical(const ViewportWidget* window, QPoint pixel) {
    const double ratio = window->devicePixelRatioF();
    return QPoint(qRound(pixel.x() / ratio), qRound(pixel.y() / ratio));
}

QWindow* NativeWindowOf(const ViewportWidget* viewport) {
    return viewport->window()->windowHandle();
}

QPoint InNativeWindow(const ViewportWidget* viewport, QPoint logical) {
    return viewport->mapTo(viewport->window(), logical);
}

namespace {

QPoint OrCentre(const ViewportWidget* viewport, QPoint pos) {
    return pos.isNull() ? viewport->rect().center() : pos;
}

}  // namespace

void MousePress(ViewportWidget* viewport, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                QPoint pos, int delay) {
    QTest::mousePress(NativeWindowOf(viewport), button, modifiers,
                      InNativeWindow(viewport, OrCentre(viewport, pos)), delay);
}

void MouseRelease(ViewportWidget* viewport, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                  QPoint pos, int delay) {
    QTest::mouseRelease(NativeWindowOf(viewport), button, modifiers,
                        InNativeWindow(viewport, OrCentre(viewport, pos)), delay);
}

void MouseClick(ViewportWidget* viewport, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                QPoint pos, int delay) {
    QTest::mouseClick(NativeWindowOf(viewport), button, modifiers,
                      InNativeWindow(viewport, OrCentre(viewport, pos)), delay);
}

void MouseDClick(ViewportWidget* viewport, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                 QPoint pos, int delay) {
    QTest::mouseDClick(NativeWindowOf(viewport), button, modifiers,
                       InNativeWindow(viewport, OrCentre(viewport, pos)), delay);
}

void MouseMove(ViewportWidget* viewport, QPoint pos, int delay) {
    QTest::mouseMove(NativeWindowOf(viewport), InNativeWindow(viewport, OrCentre(viewport, pos)),
                     delay);
}

// Through Qt's window-system interface, as a platform hands in an event from the display server
// (and as QTest does).
namespace {

void HandInMouseEvent(ViewportWidget* viewport, QEvent::Type type, Qt::MouseButton button,
                      QPointF logical) {
    QWindow* window = NativeWindowOf(viewport);
    const QPointF local = viewport->mapTo(viewport->window(), logical);
    QTest::lastMouseTimestamp += 1;
    if (type == QEvent::MouseButtonRelease) {
        QTestPrivate::qtestMouseButtons.setFlag(button, false);
    }
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), QTestPrivate::qtestMouseButtons,
                        button, type, Qt::NoModifier, QTest::lastMouseTimestamp);
}

}  // namespace

void HandInMouseMove(ViewportWidget* viewport, QPointF logical) {
    HandInMouseEvent(viewport, QEvent::MouseMove, Qt::NoButton, logical);
}

void QueueMouseMove(ViewportWidget* viewport, QPointF logical) {
    QWindow* window = NativeWindowOf(viewport);
    const QPointF local = viewport->mapTo(viewport->window(), logical);
    QTest::lastMouseTimestamp += 1;
    // A platform hands in the window system's own coordinates (QTest's synchronous hand-in
    // converts them itself).
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QTest::lastMouseTimestamp, QHighDpi::toNativeLocalPosition(local, window),
        QHighDpi::toNativeGlobalPosition(window->mapToGlobal(local), window),
        QTestPrivate::qtestMouseButtons, Qt::NoButton, QEvent::MouseMove);
}

void HandInMouseRelease(ViewportWidget* viewport, Qt::MouseButton button, QPointF logical) {
    HandInMouseEvent(viewport, QEvent::MouseButtonRelease, button, logical);
}

void DeliverMouseMove(ViewportWidget* viewport, QPoint logical) {
    HandInMouseMove(viewport, logical);
    // The viewport that took the move has posted the step for it (ViewportWidget::mouseMoveEvent);
    // the event loop's own dispatch runs it. Only that event: a repaint posted meanwhile must not
    // slip into the frames the test records for the move. The step puts itself off once when
    // the display server's events are queued in Qt (it posts itself again): the second dispatch
    // runs it then.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, MouseMoveStepEvent());
    }
}

void MainWindowTest::SetUp() {
    errorsAtStart = COpenGLControl::GetErrorCount();
    *GetCurveModel() = CurveModel();  // the defaults, whatever an earlier test in this process did
    dlg = std::make_unique<CMainDlg>();
    CMainDlg* window = dlg.get();
    dlg->Create();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << "the main window never appeared";
    ASSERT_TRUE(GetsRegisteredRatio(dlg->windowHandle()));
    // Let the window system's exposures and activation settle, so no stray frame lands in a
    // test's record: wait until 50 ms pass without a frame (at most 2 s on a busy machine).
    QElapsedTimer total;
    QElapsedTimer quiet;
    total.start();
    quiet.start();
    size_t framesSeen = recorder.frames.size();
    while (quiet.elapsed() < 50 && total.elapsed() < 2000) {
        QTest::qWait(10);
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
    EXPECT_FALSE(QOpenGLContext::currentContext() != nullptr)
        << "a context was left current after the test's last operation";
    dlg.reset();
    EXPECT_EQ(errorsAtStart, COpenGLControl::GetErrorCount()) << "an OpenGL error in a frame";
}

QSize MainWindowTest::ClientSize(int id) const {
    const ClientRect& rect = Viewport(id)->Control()->GetClientRectangle();
    return QSize(rect.right, rect.bottom);
}

QPoint MainWindowTest::GripOf(int id, const CVector3& point) const {
    return PixelToLogical(Viewport(id), PlaneToPixel(point, ClientSize(id)));
}

void MainWindowTest::DragPointTo(int id, std::vector<CVector3>& points, int index,
                                 const CVector3& to) {
    ViewportWidget* editor = Viewport(id);
    const QPoint end = GripOf(id, to);
    MousePress(editor, Qt::LeftButton, {}, GripOf(id, points[index]));
    recorder.frames.clear();
    DeliverMouseMove(editor, end);
    MouseRelease(editor, Qt::LeftButton, {}, end);
    EXPECT_NEAR(to.x, points[index].x, 0.1) << "the drag missed the point";
}

void MainWindowTest::ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
