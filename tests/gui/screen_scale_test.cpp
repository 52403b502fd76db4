// The window as the screen shows it at the scale the user has: where the compositor scales the
// output (a 2x or a 150 % screen) or Qt scales the window, lines keep their weight and points
// their size in logical pixels, and the pointer picks and turns at the pixel the user sees.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/x_server_pointer.h"
#include "views/cylinder_view.h"

namespace {

bool IsRed(QRgb c) {
    return qRed(c) - std::max(qGreen(c), qBlue(c)) >= 100;
}
bool IsDark(QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) < 128;
}

QPointF CentreOf(QPoint framebufferPixel) {
    return QPointF(framebufferPixel) + QPointF(0.5, 0.5);
}

// The screen pixel a point of the screen lies in.
QPoint PixelAt(QPointF onScreen) {
    return QPoint(static_cast<int>(std::floor(onScreen.x())),
                  static_cast<int>(std::floor(onScreen.y())));
}

}  // namespace

// Each control point of the trajectory editor is five logical pixels across on the screen and
// the axis two (so on a 2x screen ten and four of the screen's pixels, on a 150 % one 7.5 and
// 3), and every line of both editors shows unbroken however the compositor scales the frame
// (FindViewportOnTheScreen requires that where it resamples).
TEST_F(MainWindowTest, OnTheScreenPointsAndAxesKeepTheirSizeInLogicalPixels) {
    std::string why;
    if (!CanReadTheScreen(&why)) {
        GTEST_SKIP() << why;
    }
    const double scale = ScreenPixelsPerLogicalPixel(NativeWindowOf(Viewport(1002)));
    ViewportOnScreen section;
    ASSERT_TRUE(FindViewportOnTheScreen(*dlg, 1003, recorder.lastPicture[1003], &section));
    ViewportOnScreen shown;
    ASSERT_TRUE(FindViewportOnTheScreen(*dlg, 1002, recorder.lastPicture[1002], &shown));
    const QImage& screen = shown.screen;

    const QSize size = ClientSize(1002);
    const int reach = static_cast<int>(std::ceil(6 * scale));
    for (const CVector3& p : GetCurveModel()->bezier.m_controlPoints) {
        const QPoint centre = PixelAt(shown.ToScreen(CentreOf(PlaneToPixel(p, size))));
        QRect red;
        for (int y = centre.y() - reach; y <= centre.y() + reach; ++y) {
            for (int x = centre.x() - reach; x <= centre.x() + reach; ++x) {
                if (screen.rect().contains(x, y) && IsRed(screen.pixel(x, y))) {
                    red |= QRect(x, y, 1, 1);
                }
            }
        }
        SCOPED_TRACE("control point at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                     "), on the screen at (" + std::to_string(centre.x()) + ", " +
                     std::to_string(centre.y()) + ")");
        EXPECT_NEAR(5 * scale, red.width(), 2) << "screen pixels across";
        EXPECT_NEAR(5 * scale, red.height(), 2) << "screen pixels high";
    }

    // The vertical axis, halfway between the two lowest horizontal grid lines, where no curve
    // runs: its dark pixels across.
    const QPoint onAxis = PixelAt(shown.ToScreen(CentreOf(PlaneToPixel({0, -9.5, 0}, size))));
    int left = onAxis.x(), right = onAxis.x();
    while (IsDark(screen.pixel(left - 1, onAxis.y()))) {
        --left;
    }
    while (IsDark(screen.pixel(right + 1, onAxis.y()))) {
        ++right;
    }
    ASSERT_TRUE(IsDark(screen.pixel(onAxis)))
        << "no axis at (" << onAxis.x() << ", " << onAxis.y() << ") on the screen";
    EXPECT_NEAR(2 * scale, right - left + 1, 1) << "the axis' width in screen pixels";
}

// Through the pointer of the X server a compositor runs nested in, which the compositor takes
// for its own: a press on a control point where the screen shows it picks that point, and the
// drag leaves it under the pointer; a press in the middle of the 3D view and one move a quarter
// of the view's width to the right turn the surface as the arcball says for exactly that drag:
// from (0, 0, 1) to (0.5, 0, 0.866) / 1.0005, a chord of 0.5174 and so 0.5174 / 0.8 * 90 = 58.2
// degrees about +y. A program that took the screen's pixels for logical ones, or logical for
// framebuffer pixels, would turn half or twice as far and drop the point elsewhere.
TEST_F(MainWindowTest, OnTheScreenThroughTheCompositorsPointerPickingAndTurningAreAtItsPixel) {
    const QByteArray display = CompositorsPointerDisplay();
    if (display.isEmpty()) {
        GTEST_SKIP() << "needs a compositor nested in an X server whose pointer it takes "
                        "(SWEEP_COMPOSITOR_POINTER_DISPLAY_FILE names the file with that "
                        "server's display); on X11 the ThroughTheXServer tests drive the pointer";
    }
    XServerPointer pointer(display.constData());
    ASSERT_TRUE(pointer.IsAvailable()) << "cannot open " << display.constData();

    ViewportOnScreen editor;
    ASSERT_TRUE(FindViewportOnTheScreen(*dlg, 1002, recorder.lastPicture[1002], &editor));
    std::vector<CVector3>& points = GetCurveModel()->bezier.m_controlPoints;
    const CVector3 before = points[2];
    const QSize size = ClientSize(1002);
    const QPoint grip = PixelAt(editor.ToScreen(CentreOf(PlaneToPixel(before, size))));
    const double scale = ScreenPixelsPerLogicalPixel(NativeWindowOf(Viewport(1002)));
    const QPoint drop = grip + (QPointF(-40, 30) * scale).toPoint();
    pointer.MoveTo(grip.x(), grip.y());
    QTest::qWait(300);
    pointer.Press(1);
    QTest::qWait(300);
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = grip + (drop - grip) * i / 10;
        pointer.MoveTo(at.x(), at.y());
        QTest::qWait(30);
    }
    pointer.Release(1);
    const auto underTheDrop = [&] {
        const QPointF at = editor.ToScreen(CentreOf(PlaneToPixel(points[2], size)));
        return std::abs(at.x() - drop.x()) <= scale + 1 && std::abs(at.y() - drop.y()) <= scale + 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(underTheDrop, 10000))
        << "the point went from (" << before.x << ", " << before.y << ") to (" << points[2].x
        << ", " << points[2].y << "), which the screen shows at "
        << editor.ToScreen(CentreOf(PlaneToPixel(points[2], size))).x() << ", "
        << editor.ToScreen(CentreOf(PlaneToPixel(points[2], size))).y()
        << "; the pointer let go at " << drop.x() << ", " << drop.y();
    // The compositor draws the pointer into its screen: out of the way into the corner.
    const QPoint corner(editor.screen.width() - 1, editor.screen.height() - 1);
    pointer.MoveTo(corner.x(), corner.y());
    EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture)) << "after the drag";

    ViewportOnScreen view;
    ASSERT_TRUE(FindViewportOnTheScreen(*dlg, 1004, recorder.lastPicture[1004], &view));
    const QSize viewSize = ClientSize(1004);
    const QPoint middle = PixelAt(view.ToScreen(QPointF(viewSize.width(), viewSize.height()) / 2));
    const QPoint quarterRight = middle + QPoint(qRound(viewSize.width() * view.scale / 4), 0);
    const CCamera& camera = dlg->m_sweepView.camera;
    pointer.MoveTo(middle.x(), middle.y());
    QTest::qWait(300);
    pointer.Press(1);
    QTest::qWait(300);
    pointer.MoveTo(quarterRight.x(), quarterRight.y());
    QTest::qWait(300);
    pointer.Release(1);
    const double angle = 0.51736 / 0.8 * 90 * M_PI / 180;
    const float expected[16] = {float(std::cos(angle)), 0, float(-std::sin(angle)), 0, 0, 1, 0, 0,
                                float(std::sin(angle)), 0, float(std::cos(angle)),  0, 0, 0, 0, 1};
    EXPECT_TRUE(QTest::qWaitFor([&] { return camera.m_rotating == 0; }, 10000))
        << "the release did not reach the 3D view";
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(expected[i], camera.m_matrix[i], 0.02) << "entry " << i;
    }
    pointer.MoveTo(corner.x(), corner.y());
}

// Moved by the compositor from an output at scale 1 to one at scale 2, the window takes the new
// ratio: every viewport renders its whole client area at twice the pixels again without being
// asked, the screen shows those frames, a drag picks and moves a point at the new ratio, and the
// arcball maps over the new framebuffer size.
class TwoOutputsTest : public MainWindowTest {
protected:
    // The window opens on the output that has the focus: the first, at scale 1.
    void SetUp() override {
        if (qEnvironmentVariable("SWEEP_SECOND_OUTPUT").isEmpty()) {
            GTEST_SKIP() << "needs a compositor with a first output at scale 1 and a second at 2 "
                            "that it can move the window to (SWEEP_FIRST_OUTPUT, "
                            "SWEEP_SECOND_OUTPUT, SWEEP_COMPOSITOR_COMMAND)";
        }
        ASSERT_TRUE(
            RunCompositorCommand("focus output " + qEnvironmentVariable("SWEEP_FIRST_OUTPUT")));
        MainWindowTest::SetUp();
    }
};

TEST_F(TwoOutputsTest, OnTheScreenMovedToAnOutputOfAnotherScaleItRendersAtThatRatio) {
    ASSERT_EQ(1.0, Viewport(1002)->devicePixelRatio()) << "the window opened on the second output";
    ASSERT_TRUE(RunCompositorCommand("move container to output " +
                                     qEnvironmentVariable("SWEEP_SECOND_OUTPUT")));
    for (int id : {1002, 1003, 1004}) {
        SCOPED_TRACE("viewport " + std::to_string(id));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Viewport(id)->devicePixelRatio() == 2.0; }))
            << "the ratio stayed " << Viewport(id)->devicePixelRatio();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return recorder.lastPicture[id].size() == Viewport(id)->size() * 2;
        })) << "its last frame is "
            << recorder.lastPicture[id].width() << "x" << recorder.lastPicture[id].height()
            << " pixels for a window of " << Viewport(id)->width() << "x" << Viewport(id)->height();
    }
    EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture)) << "after the move";

    // The keyboard stayed with the first output: focus the window there, as the user's click
    // would, before dragging in it.
    ASSERT_TRUE(
        RunCompositorCommand("focus output " + qEnvironmentVariable("SWEEP_SECOND_OUTPUT")));
    QTest::qWait(300);
    DragPointTo(1002, GetCurveModel()->bezier.m_controlPoints, 1, {-5, -3, 0});
    const CCamera& camera = dlg->m_sweepView.camera;
    EXPECT_EQ(Viewport(1004)->width() * 2, camera.m_width);
    EXPECT_EQ(Viewport(1004)->height() * 2, camera.m_height);
    EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture)) << "after a drag";
}
