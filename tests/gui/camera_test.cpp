// The arcball camera against a real context, since it composes rotations on the context's
// model-view stack; and the 3D viewport's gestures through real mouse events.
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tests/gui/gui_support.h"
#include "tests/gui/x_server_pointer.h"
#include "viewport/opengl_3d_control.h"
#include "viewport/window_system.h"

namespace {

const double kDegrees = 180.0 / 3.14159265358979323846;

// A lone 3D viewport with its context current, for driving a camera directly.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = MakeLoneViewport(control, 1004, QSize(200, 200));
        ASSERT_TRUE(control.MakeCurrent());
    }
    void TearDown() override { MakeNoneCurrent(); }

    static CCamera Camera200() {
        CCamera camera;
        camera.m_width = 200;
        camera.m_height = 200;
        return camera;
    }

    COpenGL3DControl control;
    std::unique_ptr<ViewportWidget> window;
};

void ExpectIdentity(const CCamera& camera, const char* what) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, camera.m_matrix[i]) << what << ": entry " << i;
    }
}

// A pure rotation: orthonormal columns and determinant +1.
void ExpectRotation(const float* m, const std::string& what) {
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double dot = 0;
            for (int r = 0; r < 3; ++r) {
                dot += double(m[4 * a + r]) * m[4 * b + r];
            }
            EXPECT_NEAR(a == b ? 1.0 : 0.0, dot, 1e-4) << what << ": columns " << a << ", " << b;
        }
    }
    const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                       m[8] * (m[1] * m[6] - m[5] * m[2]);
    EXPECT_NEAR(1.0, det, 1e-4) << what << ": determinant";
    EXPECT_EQ(0.0f, m[3]) << what;
    EXPECT_EQ(0.0f, m[12]) << what << ": a rotation has no translation";
    EXPECT_EQ(1.0f, m[15]) << what;
}

TEST_F(CameraTest, ARotationStepTurnsAboutTheArcballAxisByTheChordAngle) {
    struct Row {
        const char* name;
        ClientPoint to;
        double lastX, lastZ, degrees;
    };
    const Row rows[] = {
        {"to the right edge", {200, 100}, 0.9995, 0.0316, 156.56},
        {"one pixel short of it", {199, 100}, 0.9895, 0.1445, 147.16},
    };
    for (const Row& row : rows) {
        CCamera camera = Camera200();
        camera.BeginRotation({100, 100});
        EXPECT_NEAR(0.0, camera.m_last.x, 1e-12) << row.name;
        EXPECT_NEAR(1.0, camera.m_last.z, 1e-12) << row.name;
        EXPECT_TRUE(camera.Track(row.to)) << row.name;
        EXPECT_NEAR(row.lastX, camera.m_last.x, 1e-4) << row.name;
        EXPECT_NEAR(row.lastZ, camera.m_last.z, 1e-4) << row.name;
        const float* m = camera.m_matrix;
        // A turn about +y: y stays, and x swings towards -z by the angle.
        EXPECT_NEAR(1.0, m[5], 1e-6) << row.name << ": the axis is y";
        EXPECT_NEAR(row.degrees, std::acos(m[0]) * kDegrees, 0.01) << row.name;
        EXPECT_NEAR(std::sin(row.degrees / kDegrees), m[8], 1e-3) << row.name << ": about +y";
        ExpectRotation(m, row.name);
    }
}

// The rotation by `degrees` about a unit axis, column-major, from Rodrigues' formula.
std::vector<double> Rotation(double degrees, double x, double y, double z) {
    const double a = degrees / kDegrees, c = std::cos(a), s = std::sin(a), t = 1 - c;
    return {t * x * x + c,
            t * x * y + s * z,
            t * x * z - s * y,
            0,
            t * x * y - s * z,
            t * y * y + c,
            t * y * z + s * x,
            0,
            t * x * z + s * y,
            t * y * z - s * x,
            t * z * z + c,
            0,
            0,
            0,
            0,
            1};
}
std::vector<double> Product(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> m(16, 0.0);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                m[4 * c + r] += a[4 * k + r] * b[4 * c + k];
            }
        }
    }
    return m;
}

// A drag of 50 pixels from the centre of a 200-pixel viewport: the arcball vector goes from
// (0, 0, 1) to (0.5, 0, 0.866) / 1.0005 (worked out by hand), a chord of 0.5174 and so a turn of
// 0.5174 / 0.8 * 90 = 58.2 degrees, about +y for a drag to the right and about +x for a drag
// downwards (screen y grows downwards, arcball y upwards). A second drag's turn goes on the left
// of the first: world axes are turned about screen axes.
TEST_F(CameraTest, DragsTurnAboutTheScreenAxesAndComposeOnTheLeft) {
    const double angle = 0.51736 / 0.8 * 90;
    const std::vector<double> right = Rotation(angle, 0, 1, 0);
    const std::vector<double> down = Rotation(angle, 1, 0, 0);
    struct Row {
        const char* name;
        std::vector<ClientPoint> drags;  // each from the centre
        std::vector<double> expected;
    };
    const Row rows[] = {
        {"right", {{150, 100}}, right},
        {"down", {{100, 150}}, down},
        {"right, then down", {{150, 100}, {100, 150}}, Product(down, right)},
        {"down, then right", {{100, 150}, {150, 100}}, Product(right, down)},
    };
    for (const Row& row : rows) {
        CCamera camera = Camera200();
        for (const ClientPoint& to : row.drags) {
            camera.BeginRotation({100, 100});
            EXPECT_TRUE(camera.Track(to)) << row.name;
            camera.EndRotation();
        }
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(row.expected[i], camera.m_matrix[i], 2e-4) << row.name << ": entry " << i;
        }
    }
}

TEST_F(CameraTest, StepsBelowTheThresholdChangeNothingUntilTheChordExceedsIt) {
    CCamera camera = Camera200();
    camera.BeginRotation({100, 100});
    EXPECT_FALSE(camera.Track({100, 100})) << "no movement";
    ExpectIdentity(camera, "no movement");

    // On a huge viewport one pixel moves the arcball vector by 2e-5: the first moves are
    // refused, and the view turns once the vector is more than 0.0001 from the last accepted.
    camera.m_width = camera.m_height = 100000;
    camera.BeginRotation({50000, 50000});
    const CVector3 start = camera.m_last;
    EXPECT_FALSE(camera.Track({50001, 50000}));
    EXPECT_EQ(start.x, camera.m_last.x) << "a refused step keeps the last vector";
    int firstAccepted = 0;
    for (int dx = 2; dx <= 10 && firstAccepted == 0; ++dx) {
        if (camera.Track({50000 + dx, 50000})) {
            firstAccepted = dx;
        }
    }
    EXPECT_GE(firstAccepted, 5) << "accepted before the chord exceeded 0.0001";
    EXPECT_LE(firstAccepted, 6);
    EXPECT_EQ(camera.MapToSphere({50000 + firstAccepted, 50000}).x, camera.m_last.x);
}

TEST_F(CameraTest, ZoomStepsCompoundAndStopAtDistanceTwo) {
    struct Row {
        const char* name;
        int steps;
        int pixelsPerStep;
        double expected, tolerance;
    };
    const Row rows[] = {
        {"10 pixels right in one move", 1, 10, 21.6, 1e-5},
        {"10 pixels right in ten moves", 10, 1, 20 * std::pow(1.008, 10), 1e-4},
        {"200 pixels left in one move", 1, -200, 2.0, 2.5e-7},
        {"200 pixels left in 200 moves", 200, -1, 20 * std::pow(0.992, 200), 1e-3},
        {"vertical only", 1, 0, 20.0, 0.0},
        // Without a bound the distance overflowed to infinity and the next zoom in made it NaN.
        {"far right, many times", 60, 3000, CCamera::kMaxDistance, 0.0},
    };
    for (const Row& row : rows) {
        CCamera camera = Camera200();
        camera.BeginZoom({100, 100});
        for (int k = 1; k <= row.steps; ++k) {
            EXPECT_TRUE(camera.Track({100 + k * row.pixelsPerStep, 100 + 7 * k})) << row.name;
        }
        EXPECT_NEAR(row.expected, camera.m_distance, row.tolerance) << row.name;
        EXPECT_GE(camera.m_distance, std::nextafter(2.0f, 0.0f)) << row.name;
        ExpectIdentity(camera, row.name);
        // Whatever the zoom, one long move to the left brings the eye back to distance 2.
        camera.BeginZoom({1000, 0});
        camera.Track({0, 0});
        EXPECT_NEAR(2.0f, camera.m_distance, 2.5e-7f) << row.name << ": zooming back in";
    }
}

// Both buttons held, pressed and released in every order: moves rotate only while the left
// button is down, and each gesture measures from its own last position, so the view turns and
// zooms only by what the pointer moved. The rotation must equal that of a camera that saw the
// left button alone; the zoom, the factors of the moves made while only the right was down.
TEST_F(CameraTest, BothButtonsInAnyOrderTurnAndZoomOnlyByWhatThePointerMoved) {
    struct Row {
        const char* name;
        bool leftPressedFirst;
        bool leftReleasedFirst;
    };
    const Row rows[] = {
        {"left, right; left up first", true, true},
        {"left, right; right up first", true, false},
        {"right, left; left up first", false, true},
        {"right, left; right up first", false, false},
    };
    const ClientPoint a{100, 100}, b{120, 104}, c{140, 110}, d{170, 111};
    for (const Row& row : rows) {
        CCamera camera = Camera200();
        CCamera leftOnly = Camera200();  // the rotation alone, for reference
        double distance = 20.0;
        // First button at a, move to b.
        if (row.leftPressedFirst) {
            camera.BeginRotation(a);
            leftOnly.BeginRotation(a);
            leftOnly.Track(b);
        } else {
            camera.BeginZoom(a);
            distance *= 1 + 0.008 * (b.x - a.x);
        }
        camera.Track(b);
        // The other button at b; a move to c rotates only.
        if (row.leftPressedFirst) {
            camera.BeginZoom(b);
        } else {
            camera.BeginRotation(b);
            leftOnly.BeginRotation(b);
        }
        EXPECT_TRUE(camera.Track(c)) << row.name;
        leftOnly.Track(c);
        // One button up at c; a move to d goes on with the other.
        if (row.leftReleasedFirst) {
            camera.EndRotation();
            distance *= 1 + 0.008 * (d.x - c.x);
        } else {
            camera.EndZoom();
            leftOnly.Track(d);
        }
        EXPECT_TRUE(camera.Track(d)) << row.name;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(leftOnly.m_matrix[i], camera.m_matrix[i]) << row.name << ": entry " << i;
        }
        EXPECT_NEAR(distance, camera.m_distance, 1e-4) << row.name;
    }
}

TEST_F(CameraTest, AViewportOfZeroSizeNeverTurns) {
    CCamera camera;
    camera.m_width = 0;
    camera.m_height = 0;
    camera.BeginRotation({0, 0});
    EXPECT_FALSE(camera.Track({10, 10}));
    EXPECT_FALSE(camera.Track({-5, 300}));
    ExpectIdentity(camera, "zero-size viewport");
}

TEST_F(CameraTest, TheMatrixStaysARotationOverManySteps) {
    CCamera camera = Camera200();
    std::mt19937 random(23);
    std::uniform_int_distribution<int> coordinate(-50, 250);
    camera.BeginRotation({coordinate(random), coordinate(random)});
    for (int k = 0; k < 5000; ++k) {
        camera.Track({coordinate(random), coordinate(random)});
    }
    ExpectRotation(camera.m_matrix, "after 5000 random steps");
}

TEST_F(CameraTest, APressBeforeTheFirstFrameMapsOverTheRealViewport) {
    const ClientRect& rect = control.GetClientRectangle();
    EXPECT_EQ(rect.right, control.camera.m_width);
    EXPECT_EQ(rect.bottom, control.camera.m_height);
    EXPECT_GT(rect.right, 0);
}

// The 3D viewport in the real window.
using ViewportGestureTest = MainWindowTest;

TEST_F(ViewportGestureTest, ALeftDragTurnsTheViewAndARightDragZooms) {
    ViewportWidget* viewport = Viewport(1004);
    COpenGL3DControl& view = dlg->m_sweepView;
    const QPoint centre(viewport->width() / 2, viewport->height() / 2);
    const QImage before = recorder.lastPicture[1004];

    MousePress(viewport, Qt::LeftButton, {}, centre);
    recorder.frames.clear();
    DeliverMouseMove(viewport, centre + QPoint(40, 0));
    ProcessEvents();
    EXPECT_EQ(std::vector<int>{1004}, recorder.frames) << "this viewport alone repaints";
    MouseRelease(viewport, Qt::LeftButton, {}, centre + QPoint(40, 0));
    EXPECT_LT(view.camera.m_matrix[0], 0.99f) << "the view turned about y";
    EXPECT_NEAR(1.0f, view.camera.m_matrix[5], 1e-3f);
    EXPECT_NE(before, recorder.lastPicture[1004]) << "the picture turned";

    // Each pointer position lands on the device pixel nearest it: at a fractional ratio the 30
    // logical pixels moved can be a pixel more or less than 30 times the ratio.
    const double ratio = viewport->devicePixelRatio();
    const int pixelsMoved = qRound((centre.x() + 30) * ratio) - qRound(centre.x() * ratio);
    MousePress(viewport, Qt::RightButton, {}, centre);
    MouseMove(viewport, centre + QPoint(30, 5));
    MouseRelease(viewport, Qt::RightButton, {}, centre + QPoint(30, 5));
    EXPECT_NEAR(20.0 * (1.0 + 0.008 * pixelsMoved), view.camera.m_distance, 1e-4)
        << pixelsMoved << " device pixels moved";
}

// A zoom is compounded per step, so how the moves are merged shows in the distance: a hundred
// one-pixel moves to the right that queue up run as one step of a hundred pixels (20 * 1.8 = 36),
// not as a hundred steps (20 * 1.008^100 = 44.4).
TEST_F(ViewportGestureTest, ZoomMovesThatQueueUpRunAsOneStep) {
    ViewportWidget* viewport = Viewport(1004);
    COpenGL3DControl& view = dlg->m_sweepView;
    const QPoint start(viewport->width() / 4, viewport->height() / 2);
    MousePress(viewport, Qt::RightButton, {}, start);
    const double ratio = viewport->devicePixelRatio();
    const int kMoves = 100;
    for (int i = 1; i <= kMoves; ++i) {
        const QPointF at = QPointF(start) + QPointF(i / ratio, 0);
        HandInMouseMove(viewport, at);
    }
    ProcessEvents();
    MouseRelease(viewport, Qt::RightButton, {}, start + QPoint(qRound(kMoves / ratio), 0));
    const int pixelsMoved = qRound(start.x() * ratio + kMoves) - qRound(start.x() * ratio);
    EXPECT_NEAR(20.0 * (1.0 + 0.008 * pixelsMoved), view.camera.m_distance, 1e-3)
        << kMoves << " queued one-pixel moves";
}

// Both buttons through the real window: the right press during a turn and the left release
// before the zoom go on move nothing by themselves; the zoom then follows the pointer from where
// it is.
TEST_F(ViewportGestureTest, BothButtonsTurnAndZoomOnlyByWhatThePointerMoved) {
    ViewportWidget* viewport = Viewport(1004);
    const CCamera& camera = dlg->m_sweepView.camera;
    const QPoint centre(viewport->width() / 2, viewport->height() / 2);
    const double ratio = viewport->devicePixelRatio();
    MousePress(viewport, Qt::LeftButton, {}, centre);
    MouseMove(viewport, centre + QPoint(30, 0));
    MousePress(viewport, Qt::RightButton, Qt::NoModifier, centre + QPoint(30, 0));
    MouseMove(viewport, centre + QPoint(30, 1));
    const std::vector<float> turned(camera.m_matrix, camera.m_matrix + 16);
    MouseRelease(viewport, Qt::LeftButton, {}, centre + QPoint(30, 1));
    EXPECT_EQ(20.0f, camera.m_distance) << "the right press zoomed";
    MouseMove(viewport, centre + QPoint(50, 1));
    MouseRelease(viewport, Qt::RightButton, {}, centre + QPoint(50, 1));
    EXPECT_EQ(turned, std::vector<float>(camera.m_matrix, camera.m_matrix + 16))
        << "the view turned after the left button went up";
    EXPECT_NEAR(20.0 * (1.0 + 0.008 * qRound(20 * ratio)), camera.m_distance, 1e-4)
        << "the zoom took more than the 20 pixels the pointer moved";
}

// The same gestures through the X server's own pointer, one motion event a step. Runs alone
// (CTest RUN_SERIAL): it moves the server's one pointer.
TEST_F(ViewportGestureTest, ThroughTheXServerBothButtonsTurnAndZoomOnlyByWhatThePointerMoved) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "drives the X server's pointer; on "
                     << QGuiApplication::platformName().toStdString()
                     << " the test events reach Qt directly, as in the tests before this one";
    }
    XServerPointer pointer;
    ASSERT_TRUE(pointer.IsAvailable()) << "the X server in DISPLAY has no XTEST extension";
    // The 3D viewport is the rightmost: bring it onto the screen at a ratio of 2 as well.
    dlg->move(-300, 50);
    ViewportWidget* viewport = Viewport(1004);
    CCamera& camera = dlg->m_sweepView.camera;
    const std::vector<float> start(camera.m_matrix, camera.m_matrix + 16);
    const QSize size = ClientSize(1004);
    ScreenPlace place;
    ASSERT_TRUE(IsPlacedOnTheXScreen(viewport, pointer, &place));
    const QPoint centre = place.origin + QPoint(size.width() / 2, size.height() / 2);

    // The turn the left button alone makes along the path the pointer takes below.
    pointer.MoveTo(centre.x(), centre.y());
    pointer.Press(1);
    ASSERT_TRUE(WaitForButtons(Qt::LeftButton));
    pointer.MoveTo(centre.x() + 30, centre.y());
    // One step at a time, as below: Qt merges motion events that queue up into one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.m_matrix[0] != start[0]; }));
    pointer.MoveTo(centre.x() + 40, centre.y() + 1);
    pointer.Release(1);
    ASSERT_TRUE(WaitForButtons(Qt::NoButton));
    const std::vector<float> leftAlone(camera.m_matrix, camera.m_matrix + 16);
    ASSERT_NE(1.0f, leftAlone[0]) << "the left drag did not turn the view";
    std::copy(start.begin(), start.end(), camera.m_matrix);

    // Now with the right button pressed on the way and the left let go first.
    pointer.MoveTo(centre.x(), centre.y());
    pointer.Press(1);
    ASSERT_TRUE(WaitForButtons(Qt::LeftButton));
    pointer.MoveTo(centre.x() + 30, centre.y());
    pointer.Press(3);
    ASSERT_TRUE(WaitForButtons(Qt::LeftButton | Qt::RightButton));
    pointer.MoveTo(centre.x() + 40, centre.y() + 1);
    pointer.Release(1);
    ASSERT_TRUE(WaitForButtons(Qt::RightButton));
    EXPECT_EQ(leftAlone, std::vector<float>(camera.m_matrix, camera.m_matrix + 16))
        << "the right press, or the turn with both held, turned the view otherwise";
    EXPECT_EQ(20.0f, camera.m_distance) << "the right press, or a turn with both held, zoomed";
    // The zoom goes on from where the pointer is: 20 pixels to the right.
    pointer.MoveTo(centre.x() + 60, centre.y() + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera.m_distance != 20.0f; }))
        << "the zoom after the turn never came";
    pointer.Release(3);
    ASSERT_TRUE(WaitForButtons(Qt::NoButton));
    EXPECT_EQ(leftAlone, std::vector<float>(camera.m_matrix, camera.m_matrix + 16))
        << "the view turned after the left button went up";
    EXPECT_NEAR(20.0 * (1.0 + 0.008 * 20), camera.m_distance, 1e-4)
        << "the zoom took other than the 20 pixels the pointer moved";
}

}  // namespace
