#include "tests/gui/gui_support.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include "geometry/curve_model.h"
#include "tests/gui/x_server_pointer.h"

void FrameRecorder::ContextCreated(COpenGLControl& control) {
    events.push_back("created " + std::to_string(control.GetDlgCtrlID()));
}

void FrameRecorder::ContextReleased(COpenGLControl& control) {
    events.push_back("released " + std::to_string(control.GetDlgCtrlID()));
}

void FrameRecorder::FrameRendered(COpenGLControl& control) {
    const int id = control.GetDlgCtrlID();
    events.push_back("frame " + std::to_string(id));
    frames.push_back(id);
    if (!capturePictures) {
        return;
    }
    const ClientRect& rect = control.GetClientRectangle();
    QImage picture(rect.right, rect.bottom, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, rect.right, rect.bottom, GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    lastPicture[id] = picture.mirrored();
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

std::unique_ptr<ViewportWindow> MakeLoneViewport(COpenGLControl& control, int id, QSize size) {
    auto window = std::make_unique<ViewportWindow>();
    // No title bar: on Wayland Qt would draw one into the viewport's own context and
    // framebuffer, which a viewport inside the main window never has.
    window->setFlag(Qt::FramelessWindowHint);
    window->resize(size);
    control.SubclassWindow(id, window.get());
    control.InitializeOpenGL();
    window->show();
    EXPECT_TRUE(HasRegisteredRatio(window.get()));
    return window;
}

Rgb PixelAt(const QImage& picture, QPoint pixel) {
    const QRgb c = picture.pixel(pixel);
    return Rgb{qRed(c), qGreen(c), qBlue(c)};
}

namespace {

int CountColourNear(const QImage& picture, QPoint pixel, Rgb colour, int radius, QPoint* found) {
    int count = 0;
    for (int y = pixel.y() - radius; y <= pixel.y() + radius; ++y) {
        for (int x = pixel.x() - radius; x <= pixel.x() + radius; ++x) {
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

QPoint PlaneToPixel(const CVector3& p, QSize clientSize) {
    return QPoint(static_cast<int>(std::floor((p.x + 10.0) / 20.0 * clientSize.width())),
                  static_cast<int>(std::floor((10.0 - p.y) / 20.0 * clientSize.height())));
}

QPoint PixelToLogical(const ViewportWindow* window, QPoint pixel) {
    const double ratio = window->devicePixelRatio();
    return QPoint(qRound(pixel.x() / ratio), qRound(pixel.y() / ratio));
}

void DeliverMouseMove(QWindow* window, QPoint logical) {
    ++QTest::lastMouseTimestamp;  // later than the press before it, as QTest keeps time
    qt_handleMouseEvent(window, QPointF(logical), window->mapToGlobal(QPointF(logical)),
                        QTestPrivate::qtestMouseButtons, Qt::NoButton, QEvent::MouseMove,
                        Qt::NoModifier, QTest::lastMouseTimestamp);
}

::testing::AssertionResult IsPlacedOnTheXScreen(const ViewportWindow* viewport,
                                                const XServerPointer& pointer, ScreenPlace* place) {
    const double ratio = viewport->devicePixelRatio();
    const ClientRect client = viewport->ClientRectangle();
    const QRect screen = viewport->screen()->geometry();
    place->origin = viewport->mapToGlobal(QPoint(0, 0)) * ratio;
    place->screen = QRect(screen.topLeft() * ratio, screen.size() * ratio);
    if (!place->screen.contains(QRect(place->origin, QSize(client.right, client.bottom)))) {
        return ::testing::AssertionFailure()
               << "the viewport is not wholly on the " << place->screen.width() << "x"
               << place->screen.height() << " screen";
    }
    if (!QTest::qWaitFor([&] {
            return pointer.IsWindowAt(viewport->winId(), place->origin.x(), place->origin.y());
        })) {
        return ::testing::AssertionFailure() << "the X server never put the viewport at "
                                             << place->origin.x() << ", " << place->origin.y();
    }
    return ::testing::AssertionSuccess();
}

bool WaitForButtons(Qt::MouseButtons buttons) {
    return QTest::qWaitFor([&] { return QGuiApplication::mouseButtons() == buttons; });
}

void MainWindowTest::SetUp() {
    errorsAtStart = COpenGLControl::GetErrorCount();
    *GetCurveModel() = CurveModel();  // the defaults, whatever an earlier test in this process did
    dlg = std::make_unique<CMainDlg>();
    CMainDlg* window = dlg.get();
    dlg->Create();
    dlg->show();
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

void MainWindowTest::ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}
