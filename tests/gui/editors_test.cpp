// Mapping the mouse onto the plane, picking, and the two curve editors driven through real mouse
// events in the real window: the model follows the drag and every drag step repaints all three
// viewports, in order, before the move handler returns.
#include <GL/gl.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/reference_frames.h"
#include "tests/gui/x_server_pointer.h"
#include "viewport/opengl_2d_control.h"
#include "viewport/plane_mapping.h"
#include "views/bezier_curve_editor_control.h"

namespace {

const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kBlack{0, 0, 0};
// OpenGL keeps its matrices in single precision, so the unprojection is exact to about 1e-7.
const double kMappingTolerance = 1e-6;

// A lone 2D viewport of 200 x 250 logical pixels, one frame drawn, its context current.
class PlaneMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = MakeLoneViewport(control, 1002, QSize(200, 250));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        control.DrawItem();
        ASSERT_TRUE(control.MakeCurrent());
        rect = control.GetClientRectangle();
    }
    void TearDown() override { MakeNoneCurrent(); }

    COpenGL2DControl control;
    std::unique_ptr<ViewportWidget> window;
    ClientRect rect{};
};

TEST_F(PlaneMappingTest, ANonSquareViewportShowsExactlyTheSquare) {
    struct Row {
        const char* name;
        ClientPoint point;
        CVector3 expected;
    };
    // Inner points land on whole pixels only for some sizes (a ratio of 1.5 makes the viewport
    // 300 x 375): the square's edges are at the client rectangle's edges, so pixel (x, y) shows
    // (20 x / width - 10, 10 - 20 y / height).
    const auto at = [&](int32_t x, int32_t y) {
        return Row{"", {x, y}, {20.0 * x / rect.right - 10.0, 10.0 - 20.0 * y / rect.bottom, 0}};
    };
    Row centre = at(rect.right / 2, rect.bottom / 2);
    centre.name = "the pixel at the centre";
    Row inner = at(rect.right / 4, rect.bottom / 5);
    inner.name = "a quarter across, a fifth down";
    const Row rows[] = {
        centre,
        {"top-left corner", {0, 0}, {-10, 10, 0}},
        {"bottom-right corner", {rect.right, rect.bottom}, {10, -10, 0}},
        inner,
    };
    for (const Row& row : rows) {
        const CVector3 q = WindowToPlane(row.point);
        EXPECT_NEAR(row.expected.x, q.x, kMappingTolerance) << row.name;
        EXPECT_NEAR(row.expected.y, q.y, kMappingTolerance) << row.name;
        EXPECT_EQ(0.0, q.z) << row.name;
    }
}

TEST_F(PlaneMappingTest, PickingTakesTheFirstPointStrictlyWithinTheRadius) {
    const ClientPoint click{rect.right / 2, rect.bottom / 2};
    const CVector3 q = WindowToPlane(click);
    struct Row {
        const char* name;
        std::vector<CVector3> points;
        int32_t expected;
    };
    const Row rows[] = {
        {"empty", {}, -1},
        {"squared distance exactly 3", {q + CVector3(1, 1, 1)}, -1},
        {"just inside", {q + CVector3(1, 1, 0.99)}, 0},
        {"out of range, then in range", {q + CVector3(5, 0, 0), q + CVector3(0, 1.7, 0)}, 1},
        {"two in range: the lower index, though farther",
         {q + CVector3(20, 0, 0), q + CVector3(1.2, 1.2, 0), q},
         1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.expected, PickControlPoint(row.points, click)) << row.name;
    }
}

// The control's diagnostic unprojects a point at both depths and shows the two in message boxes.
TEST_F(PlaneMappingTest, ReportWorldCoordinatesShowsTheNearAndFarPoints) {
    MakeNoneCurrent();
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    closer.start(10);
    // A quarter across and a fifth down: (-5, 6) where the client size divides evenly (ratios 1
    // and 2), otherwise whatever that whole pixel shows, (20 x / width - 10, 10 - 20 y / height).
    const int32_t x = rect.right / 4;
    const int32_t y = rect.bottom / 5;
    const double planeX = 20.0 * x / rect.right - 10.0;
    const double planeY = 10.0 - 20.0 * y / rect.bottom;
    double near[3], far[3];
    control.ReportWorldCoordinates(x, y, near, far);
    closer.stop();
    EXPECT_NEAR(planeX, near[0], kMappingTolerance);
    EXPECT_NEAR(planeY, near[1], kMappingTolerance);
    EXPECT_NEAR(5.0, near[2], kMappingTolerance) << "the orthographic near plane z = 5";
    EXPECT_NEAR(planeX, far[0], kMappingTolerance);
    EXPECT_NEAR(planeY, far[1], kMappingTolerance);
    EXPECT_NEAR(-5.0, far[2], kMappingTolerance) << "the far plane z = -5";
    const QStringList expected = {
        QString::asprintf("World coordinate of near point : ( %.2f, %.2f, 5.00 )", planeX, planeY),
        QString::asprintf("World coordinate of far point : ( %.2f, %.2f, -5.00 )", planeX, planeY)};
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(nullptr, QOpenGLContext::currentContext());
}

// One row per editor: which viewport, which curve's control points, which point to drag.
struct EditorRow {
    const char* name;
    int id;
    std::function<std::vector<CVector3>&()> points;
    int index;
};

std::vector<EditorRow> Editors() {
    return {
        {"Bezier P1", CMainDlg::IDC_VIEWPORT1,
         []() -> std::vector<CVector3>& { return GetCurveModel()->bezier.m_controlPoints; }, 1},
        {"B-spline P2", CMainDlg::IDC_VIEWPORT2,
         []() -> std::vector<CVector3>& { return GetCurveModel()->bspline.m_controlPoints; }, 2},
    };
}

using EditorTest = MainWindowTest;

TEST_F(EditorTest, DraggingAControlPointMovesItAndRepaintsAllThreeViewportsPerStep) {
    for (const EditorRow& row : Editors()) {
        SCOPED_TRACE(row.name);
        ViewportWidget* viewport = Viewport(row.id);
        const QSize size = ClientSize(row.id);
        const QPoint start = PlaneToPixel(row.points()[row.index], size);
        MousePress(viewport, Qt::LeftButton, {}, PixelToLogical(viewport, start));

        const QPoint steps[] = {{12, -7}, {40, 25}, {-60, 80}};
        for (const QPoint& step : steps) {
            const QPoint logical = PixelToLogical(viewport, start) + step;
            const QPoint pixel = logical * viewport->devicePixelRatio();
            recorder.frames.clear();
            DeliverMouseMove(viewport, logical);
            const std::vector<int> order = {1002, 1003, 1004};
            EXPECT_EQ(order, recorder.frames)
                << row.name << ": frames of the move to " << pixel.x() << ", " << pixel.y();
            const CVector3 moved = row.points()[row.index];
            EXPECT_NEAR(pixel.x() * 20.0 / size.width() - 10.0, moved.x, kMappingTolerance)
                << row.name;
            EXPECT_NEAR(10.0 - pixel.y() * 20.0 / size.height(), moved.y, kMappingTolerance)
                << row.name;
            EXPECT_EQ(0.0, moved.z) << row.name;
        }
        const CVector3 dropped = row.points()[row.index];
        MouseRelease(viewport, Qt::LeftButton, {}, PixelToLogical(viewport, start) + steps[2]);
        recorder.frames.clear();
        DeliverMouseMove(viewport, PixelToLogical(viewport, start));
        EXPECT_TRUE(recorder.frames.empty()) << row.name << ": a move after the release repainted";
        EXPECT_EQ(dropped.x, row.points()[row.index].x) << row.name << ": moved after release";
    }
}

// A fast mouse sends moves faster than a drag step (three frames) draws; those that queue up
// while the window is busy run as one step with the newest position, and a release queued behind
// them ends the drag exactly where the pointer was. Sent here one after another with no event
// handled between them, as a compositor's motions pile up behind a step on Wayland.
TEST_F(EditorTest, MovesThatQueueUpRunAsOneStepAndTheReleaseEndsWhereThePointerWas) {
    const int kMoves = 300;
    const auto moveTo = [](ViewportWidget* viewport, QPoint logical) {
        HandInMouseMove(viewport, logical);
    };
    for (const EditorRow& row : Editors()) {
        SCOPED_TRACE(row.name);
        ViewportWidget* viewport = Viewport(row.id);
        const QSize size = ClientSize(row.id);
        const QPoint start = PixelToLogical(viewport, PlaneToPixel(row.points()[row.index], size));
        const auto planeAt = [&](QPoint logical) {
            const QPoint pixel = logical * viewport->devicePixelRatio();
            return CVector3(pixel.x() * 20.0 / size.width() - 10.0,
                            10.0 - pixel.y() * 20.0 / size.height(), 0.0);
        };
        MousePress(viewport, Qt::LeftButton, {}, start);

        // Queued moves, then the event loop: one step, to the last of them.
        const QPoint first = start + QPoint(-45, 35);
        recorder.frames.clear();
        for (int i = 1; i <= kMoves; ++i) {
            moveTo(viewport, start + (first - start) * i / kMoves);
        }
        EXPECT_TRUE(recorder.frames.empty()) << "a step ran before the queued moves were taken in";
        ProcessEvents();
        const std::vector<int> oneStep = {1002, 1003, 1004};
        EXPECT_EQ(oneStep, recorder.frames) << kMoves << " queued moves";
        EXPECT_NEAR(planeAt(first).x, row.points()[row.index].x, kMappingTolerance);
        EXPECT_NEAR(planeAt(first).y, row.points()[row.index].y, kMappingTolerance);

        // Queued moves and the release behind them: the release runs the newest move first.
        const QPoint last = first + QPoint(60, 20);
        recorder.frames.clear();
        for (int i = 1; i <= kMoves; ++i) {
            moveTo(viewport, first + (last - first) * i / kMoves);
        }
        HandInMouseRelease(viewport, Qt::LeftButton, last);
        ProcessEvents();
        EXPECT_EQ(oneStep, recorder.frames) << kMoves << " queued moves and the release";
        EXPECT_NEAR(planeAt(last).x, row.points()[row.index].x, kMappingTolerance)
            << "the drag ended short of where the pointer was released";
        EXPECT_NEAR(planeAt(last).y, row.points()[row.index].y, kMappingTolerance)
            << "the drag ended short of where the pointer was released";
        EXPECT_FALSE(viewport->HasPendingMove());

        // Moves Qt has read from the display server but not delivered when the step for an
        // earlier one comes up: the step waits for them, and runs once, with the newest.
        MousePress(viewport, Qt::LeftButton, {}, last);
        recorder.frames.clear();
        HandInMouseMove(viewport, last + QPoint(5, 5));
        for (int i = 1; i <= kMoves; ++i) {
            QueueMouseMove(viewport, last + (first - last) * i / kMoves);
        }
        ProcessEvents();
        EXPECT_EQ(oneStep, recorder.frames) << "a step ran with a move older than Qt had read";
        EXPECT_NEAR(planeAt(first).x, row.points()[row.index].x, kMappingTolerance);
        EXPECT_NEAR(planeAt(first).y, row.points()[row.index].y, kMappingTolerance);
        MouseRelease(viewport, Qt::LeftButton, {}, first);
    }
}

TEST_F(EditorTest, APressOnEmptyGridChangesAndRepaintsNothing) {
    for (const EditorRow& row : Editors()) {
        SCOPED_TRACE(row.name);
        ViewportWidget* viewport = Viewport(row.id);
        const std::vector<CVector3> before = row.points();
        const QPoint empty =
            PixelToLogical(viewport, PlaneToPixel({-8, -8, 0}, ClientSize(row.id)));
        recorder.frames.clear();
        MousePress(viewport, Qt::LeftButton, {}, empty);
        DeliverMouseMove(viewport, empty + QPoint(30, -40));
        DeliverMouseMove(viewport, empty + QPoint(60, -80));
        MouseRelease(viewport, Qt::LeftButton, {}, empty + QPoint(60, -80));
        EXPECT_TRUE(recorder.frames.empty()) << row.name;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].x, row.points()[i].x) << row.name << " point " << i;
            EXPECT_EQ(before[i].y, row.points()[i].y) << row.name << " point " << i;
        }
    }
}

// In every viewport a gesture ends with its release outside the viewport: the next hover moves
// no point and turns nothing. A hover repaints nothing in an editor; in the swept view every move
// repaints that view alone.
TEST_F(EditorTest, InEveryViewportAGestureEndsWithItsReleaseOutsideIt) {
    struct Row {
        const char* name;
        int id;
        std::function<QPoint()> grip;                // where the gesture starts, logical pixels
        std::function<std::vector<double>()> state;  // what the gesture changes
        std::vector<int> hoverFrames;
    };
    const auto pointsOf = [](const std::vector<CVector3>& points) {
        std::vector<double> state;
        for (const CVector3& p : points) {
            state.insert(state.end(), {p.x, p.y});
        }
        return state;
    };
    const CurveModel& model = *GetCurveModel();
    const CCamera& camera = dlg->m_sweepView.camera;
    const Row rows[] = {
        {"trajectory editor, Bezier P1",
         1002,
         [&] { return GripOf(1002, model.bezier.m_controlPoints[1]); },
         [&] { return pointsOf(model.bezier.m_controlPoints); },
         {}},
        {"cross-section editor, B-spline P2",
         1003,
         [&] { return GripOf(1003, model.bspline.m_controlPoints[2]); },
         [&] { return pointsOf(model.bspline.m_controlPoints); },
         {}},
        {"swept view, turning",
         1004,
         [&] { return QPoint(Viewport(1004)->width() / 2, Viewport(1004)->height() / 2); },
         [&] { return std::vector<double>(camera.m_matrix, camera.m_matrix + 16); },
         {1004}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewportWidget* viewport = Viewport(row.id);
        const QPoint start = row.grip();
        const std::vector<double> before = row.state();
        MousePress(viewport, Qt::LeftButton, {}, start);
        MouseMove(viewport, start + QPoint(20, 10));
        const QPoint outside(viewport->width() + 40, start.y());
        MouseMove(viewport, outside);
        MouseRelease(viewport, Qt::LeftButton, {}, outside);
        ProcessEvents();
        const std::vector<double> dropped = row.state();
        EXPECT_NE(before, dropped) << "the gesture changed nothing";

        recorder.frames.clear();
        DeliverMouseMove(viewport, start - QPoint(30, 20));
        ProcessEvents();
        EXPECT_EQ(dropped, row.state()) << "a hover after the release moved something";
        EXPECT_EQ(row.hoverFrames, recorder.frames);
    }
}

// The viewport holding a drag is hidden, and the release never comes: the drag ends where its
// last move put the point, and the moves after it, with the button still reported held, move
// nothing: not over another viewport or the dialog, not over the viewport once shown again.
TEST_F(EditorTest, DraggingEndsWhenTheViewportIsHiddenAndTheReleaseNeverComes) {
    ViewportWidget* viewport = Viewport(1002);
    std::vector<CVector3>& points = GetCurveModel()->bezier.m_controlPoints;
    const QPoint grip = GripOf(1002, points[1]);
    MousePress(viewport, Qt::LeftButton, {}, grip);
    ASSERT_EQ(1, dlg->m_bezierEditor.m_selected) << "the press did not start a drag";
    const CVector3 before = points[1];
    DeliverMouseMove(viewport, grip + QPoint(15, 10));
    const std::vector<CVector3> dropped = points;
    ASSERT_NE(before.x, dropped[1].x) << "the drag did not move the point";
    viewport->hide();
    EXPECT_EQ(-1, dlg->m_bezierEditor.m_selected) << "the drag was not ended";
    // The button is still down as far as the moves say: the release was lost. Over the next
    // viewport, then over the dialog's margin above the hidden one.
    DeliverMouseMove(Viewport(1003), QPoint(20, 30));
    DeliverMouseMove(viewport, QPoint(20, -4));
    viewport->show();
    ASSERT_TRUE(viewport->isVisible());
    DeliverMouseMove(viewport, grip + QPoint(-30, 25));
    ProcessEvents();
    for (size_t i = 0; i < dropped.size(); ++i) {
        EXPECT_EQ(dropped[i].x, points[i].x) << "point " << i << " moved after the drag ended";
        EXPECT_EQ(dropped[i].y, points[i].y) << "point " << i << " moved after the drag ended";
    }
    MouseRelease(viewport, Qt::LeftButton, {}, grip + QPoint(-30, 25));
}

// A real double click on a control point, made by the X server from its own pointer events:
// the second press, which Qt follows with a double-click event, re-grabs the point as any press
// does, and the drag after it moves the point. Runs alone (CTest RUN_SERIAL).
TEST_F(EditorTest, ThroughTheXServerTheSecondPressOfADoubleClickStartsADrag) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "drives the X server's pointer, which the "
                     << QGuiApplication::platformName().toStdString() << " platform has not";
    }
    XServerPointer pointer;
    ASSERT_TRUE(pointer.IsAvailable()) << "the X server in DISPLAY has no XTEST extension";
    dlg->move(100, 50);  // both editors wholly on the screen, at ratio 2 as well
    struct DoubleClicks : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::MouseButtonDblClick;
            return false;
        }
    };
    for (const EditorRow& editor : Editors()) {
        SCOPED_TRACE(editor.name);
        ViewportWidget* viewport = Viewport(editor.id);
        DoubleClicks doubleClicks;
        viewport->installEventFilter(&doubleClicks);
        ScreenPlace place;
        ASSERT_TRUE(IsPlacedOnTheXScreen(viewport, pointer, &place));
        const CVector3 before = editor.points()[editor.index];
        const QPoint at = place.origin + PlaneToPixel(before, ClientSize(editor.id));
        pointer.MoveTo(at.x(), at.y());
        pointer.Press(1);
        pointer.Release(1);
        pointer.Press(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return doubleClicks.count == 1; }))
            << "the X server's two clicks made no double click in Qt";
        ASSERT_TRUE(WaitForButtons(Qt::LeftButton));
        pointer.MoveTo(at.x() + 30, at.y() + 20);
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.points()[editor.index].x != before.x; }))
            << "the second press of the double click started no drag";
        pointer.Release(1);
        ASSERT_TRUE(WaitForButtons(Qt::NoButton));
        viewport->removeEventFilter(&doubleClicks);
        *GetCurveModel() = CurveModel();
        SendMainWindowPaint(viewport);
    }
}

// The same through the X server's own pointer: hundreds of moves reach the server while the
// window takes no events, and once it does they make far fewer steps than moves, ending exactly
// at the last position. Qt's X11 platform merges queued motion on its own; that is switched off
// here, so what is checked is the program's merging, which every platform relies on.
TEST_F(EditorTest, ThroughTheXServerMovesQueuedDuringADragMakeFewStepsEndingAtTheLast) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "drives the X server's pointer, which the "
                     << QGuiApplication::platformName().toStdString() << " platform has not";
    }
    XServerPointer pointer;
    ASSERT_TRUE(pointer.IsAvailable()) << "the X server in DISPLAY has no XTEST extension";
    dlg->move(100, 50);
    struct KeepCompression {
        KeepCompression() {
            QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
        }
        ~KeepCompression() {
            QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
        }
    } uncompressed;
    const int kMoves = 300;
    for (const EditorRow& editor : Editors()) {
        SCOPED_TRACE(editor.name);
        ViewportWidget* viewport = Viewport(editor.id);
        const QSize size = ClientSize(editor.id);
        ScreenPlace place;
        ASSERT_TRUE(IsPlacedOnTheXScreen(viewport, pointer, &place));
        const QPoint start = place.origin + PlaneToPixel(editor.points()[editor.index], size);
        pointer.MoveTo(start.x(), start.y());
        pointer.Press(1);
        ASSERT_TRUE(WaitForButtons(Qt::LeftButton)) << "the press never arrived";

        const QPoint last = place.origin + PlaneToPixel({-6, 4, 0}, size) + QPoint(3, 1);
        recorder.frames.clear();
        for (int i = 1; i <= kMoves; ++i) {
            const QPoint at = start + (last - start) * i / kMoves;
            pointer.MoveTo(at.x(), at.y());
        }
        const QPoint pixel = last - place.origin;
        const CVector3 expected(pixel.x() * 20.0 / size.width() - 10.0,
                                10.0 - pixel.y() * 20.0 / size.height(), 0.0);
        const auto point = [&] { return editor.points()[editor.index]; };
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return std::abs(point().x - expected.x) < kMappingTolerance &&
                   std::abs(point().y - expected.y) < kMappingTolerance;
        })) << "the point stopped at "
            << point().x << ", " << point().y;
        const size_t steps = recorder.frames.size() / 3;
        EXPECT_LE(steps, static_cast<size_t>(kMoves / 10))
            << kMoves << " moves queued at the X server ran as " << steps << " steps";
        pointer.Release(1);
        ASSERT_TRUE(WaitForButtons(Qt::NoButton));
        EXPECT_NEAR(expected.x, point().x, kMappingTolerance) << "after the release";
        EXPECT_NEAR(expected.y, point().y, kMappingTolerance) << "after the release";
    }
}

TEST_F(EditorTest, TheEditorsDrawPointsCurvesAndAxesWhereTheGeometrySays) {
    const CurveModel& model = *GetCurveModel();
    const QImage bezier = recorder.lastPicture[1002];
    const QImage bspline = recorder.lastPicture[1003];
    const QSize size1 = ClientSize(1002), size2 = ClientSize(1003);
    const int dot = bezier.width() > 400 ? 5 : 3;  // the points are 5 pixels at any ratio

    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(HasColourCountNear(bezier, PlaneToPixel(model.bezier.m_controlPoints[i], size1),
                                       kRed, dot, 4))
            << "Bezier control point " << i << " is a red dot";
        EXPECT_TRUE(HasColourCountNear(
            bspline, PlaneToPixel(model.bspline.m_controlPoints[i], size2), kRed, dot, 4))
            << "B-spline control point " << i << " is a red dot";
    }
    EXPECT_TRUE(HasColourNear(bezier, PlaneToPixel(model.bezier.Evaluate(0.5), size1), kBlue, 1))
        << "the Bezier curve passes through K(0.5)";
    EXPECT_TRUE(HasColourNear(bezier, PlaneToPixel({2.5, 3, 0}, size1), kGreen, 1))
        << "the control polygon runs from P1 to P2";
    EXPECT_TRUE(HasColourNear(bspline, PlaneToPixel(model.bspline.Evaluate(0.5), size2), kBlue, 1))
        << "the B-spline passes through C(0.5)";
    // The normal at t = 0 leaves (8/3, 2) along (2, 3)/sqrt(13); its middle is blue too.
    const CVector3 normalMiddle =
        CVector3(8.0 / 3, 2, 0) + CVector3(2, 3, 0) * (0.5 / std::sqrt(13));
    EXPECT_TRUE(HasColourNear(bspline, PlaneToPixel(normalMiddle, size2), kBlue, 1))
        << "the unit normal at t = 0";
    EXPECT_TRUE(HasColourNear(bspline, PlaneToPixel({-3.5, -0.5, 0}, size2), kGreen, 1))
        << "the polygon's edge from P2 to P3";
    EXPECT_TRUE(HasColourNear(bspline, PlaneToPixel({-0.5, -2.5, 0}, size2), kGreen, 1))
        << "the polygon closes from P3 back to P0";
    for (const QImage* picture : {&bezier, &bspline}) {
        const QSize size = picture->size();
        EXPECT_TRUE(HasColourNear(*picture, PlaneToPixel({0, -7.5, 0}, size), kBlack, 1))
            << "the y axis is black";
        EXPECT_TRUE(HasColourNear(*picture, PlaneToPixel({-7.5, 0, 0}, size), kBlack, 1))
            << "the x axis is black";
    }

    // Drag P1 of the trajectory far to the left: the curve's pixels follow.
    ViewportWidget* viewport = Viewport(1002);
    const QPoint oldMiddle = PlaneToPixel(model.bezier.Evaluate(0.5), size1);
    MousePress(viewport, Qt::LeftButton, {},
               PixelToLogical(viewport, PlaneToPixel(model.bezier.m_controlPoints[1], size1)));
    MouseMove(viewport, PixelToLogical(viewport, PlaneToPixel({-6, 2, 0}, size1)));
    MouseRelease(viewport, Qt::LeftButton, {},
                 PixelToLogical(viewport, PlaneToPixel({-6, 2, 0}, size1)));
    const QImage after = recorder.lastPicture[1002];
    EXPECT_TRUE(HasColourNear(after, PlaneToPixel(model.bezier.Evaluate(0.5), size1), kBlue, 1))
        << "the curve passes through the new K(0.5)";
    EXPECT_FALSE(HasColourNear(after, oldMiddle, kBlue, 1)) << "the curve left the old K(0.5)";
    EXPECT_TRUE(HasColourCountNear(after, PlaneToPixel(model.bezier.m_controlPoints[1], size1),
                                   kRed, dot, 4))
        << "the dragged point is drawn where it was dropped";
}

// Each editor's whole frame against a reference drawn here from the design alone: the grid (21
// grey lines each way, one logical pixel wide, the two axes black and two wide, in the order
// -10 .. 10, each horizontal before its vertical), the control points as red points 5 logical
// pixels across (all widths as many framebuffer pixels as the ratio makes of them), the
// green control polygon (open for the trajectory, closed for the cross-section), the blue curve
// through its samples and, for the cross-section, a blue unit normal at every sample; the curves
// evaluated here by other means than the program's. In the first frames and after a drag in
// either editor.
TEST_F(EditorTest, EveryFrameOfAnEditorIsWholeTheGridThePointsThePolygonAndTheCurve) {
    const CurveModel& model = *GetCurveModel();
    const auto grid = [] {
        std::vector<Primitive> lines;
        for (int k = -10; k <= 10; ++k) {
            const double i = k;
            const GLfloat grey = k == 0 ? 0.0f : 0.7f;
            const GLfloat width = DeviceWidthAtRegisteredRatio(k == 0 ? 2 : 1);
            lines.push_back({GL_LINES, grey, grey, grey, width, {{-10.0, i, 0}, {10.0, i, 0}}});
            lines.push_back({GL_LINES, grey, grey, grey, width, {{i, -10.0, 0}, {i, 10.0, 0}}});
        }
        return lines;
    };
    const auto withCurve = [&](const std::vector<CVector3>& points, bool closed,
                               const std::vector<CVector3>& samples) {
        std::vector<Primitive> picture = grid();
        const GLfloat thin = DeviceWidthAtRegisteredRatio(1);
        picture.push_back({GL_POINTS, 1, 0, 0, DeviceWidthAtRegisteredRatio(5), points});
        Primitive polygon{GL_LINE_STRIP, 0, 1, 0, thin, points};
        if (closed) {
            polygon.vertices.push_back(points.front());
        }
        picture.push_back(polygon);
        picture.push_back({GL_LINE_STRIP, 0, 0, 1, thin, samples});
        return picture;
    };
    const auto trajectoryPicture = [&] {
        const std::vector<CVector3>& p = model.bezier.m_controlPoints;
        std::vector<CVector3> samples;
        for (int i = 0; i <= 100; ++i) {
            samples.push_back(DeCasteljauPoint(p, i / 100.0));
        }
        return withCurve(p, false, samples);
    };
    const auto sectionPicture = [&] {
        const std::vector<CVector3>& p = model.bspline.m_controlPoints;
        std::vector<CVector3> samples;
        for (int j = 0; j <= 10 * model.bspline.m_count; ++j) {
            samples.push_back(UniformBSplinePoint(p, j / 10.0));
        }
        std::vector<Primitive> picture = withCurve(p, true, samples);
        for (int j = 0; j <= 10 * model.bspline.m_count; ++j) {
            const CVector3 tip = samples[j] + RightNormal(UniformBSplineDerivative(p, j / 10.0));
            picture.push_back(
                {GL_LINES, 0, 0, 1, DeviceWidthAtRegisteredRatio(1), {samples[j], tip}});
        }
        return picture;
    };
    struct Editor {
        const char* name;
        int id;
        COpenGLControl& control;
        std::function<std::vector<Primitive>()> reference;
    };
    const Editor editors[] = {
        {"trajectory", 1002, dlg->m_bezierEditor, trajectoryPicture},
        {"cross-section", 1003, dlg->m_bsplineEditor, sectionPicture},
    };
    std::vector<CVector3>& trajectory = GetCurveModel()->bezier.m_controlPoints;
    std::vector<CVector3>& section = GetCurveModel()->bspline.m_controlPoints;
    const auto dragTrajectoryPoint = [&] { DragPointTo(1002, trajectory, 1, {-5, -3, 0}); };
    const auto dragSectionPoint = [&] { DragPointTo(1003, section, 2, {-6, 7, 0}); };
    struct State {
        const char* name;
        std::function<void()> act;
        const std::map<int, QImage>& frames;
    };
    const State states[] = {
        {"first-frame", [] {}, recorder.firstPicture},
        {"trajectory-P1-dragged", dragTrajectoryPoint, recorder.lastPicture},
        {"cross-section-P2-dragged", dragSectionPoint, recorder.lastPicture},
    };
    for (const State& state : states) {
        state.act();
        for (const Editor& editor : editors) {
            SCOPED_TRACE(std::string(editor.name) + " editor, " + state.name);
            ASSERT_EQ(1u, state.frames.count(editor.id));
            const QImage& frame = state.frames.at(editor.id);
            ASSERT_TRUE(editor.control.MakeCurrent());
            const QImage reference = DrawPlaneReference(editor.reference(), ClientSize(editor.id));
            MakeNoneCurrent();
            const std::string saveAs = std::to_string(editor.id) + "-" + state.name;
            EXPECT_TRUE(MatchesReference(frame, reference, 0, 0, saveAs.c_str()));
        }
    }
}

}  // namespace

namespace {

// The window keeps the pointer while the button is held, so a drag can end anywhere on the
// screen. The point stays on the edge of the square the viewport shows, one coordinate at a time,
// and a later press there picks it and brings it back.
TEST_F(EditorTest, APointDraggedOutOfTheViewportStaysOnItsEdgeAndCanBeDraggedBack) {
    struct Row {
        const char* name;
        QPoint outsideBy;  // logical pixels past the viewport's own size, from its top-left
        double x, y;       // where the point must land; NAN: the mapped mouse coordinate
    };
    const Row rows[] = {
        {"far below and to the left", {-2000, 1500}, -10, -10},
        {"above and to the right", {400, -300}, 10, 10},
        {"straight out to the right", {250, 0}, 10, NAN},
    };
    for (const EditorRow& editor : Editors()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(editor.name) + ", " + row.name);
            ViewportWidget* viewport = Viewport(editor.id);
            const QSize size = ClientSize(editor.id);
            const QPoint start =
                PixelToLogical(viewport, PlaneToPixel(editor.points()[editor.index], size));
            const QPoint outside(
                row.outsideBy.x() < 0 ? row.outsideBy.x() : viewport->width() + row.outsideBy.x(),
                row.outsideBy.y() == 0  ? start.y()
                : row.outsideBy.y() < 0 ? row.outsideBy.y()
                                        : viewport->height() + row.outsideBy.y());
            MousePress(viewport, Qt::LeftButton, {}, start);
            MouseMove(viewport, outside);
            MouseRelease(viewport, Qt::LeftButton, {}, outside);
            const CVector3 dropped = editor.points()[editor.index];
            EXPECT_EQ(row.x, dropped.x);
            if (std::isnan(row.y)) {
                const QPoint pixel = start * viewport->devicePixelRatio();
                EXPECT_NEAR(10.0 - pixel.y() * 20.0 / size.height(), dropped.y, kMappingTolerance)
                    << "slides along the edge";
            } else {
                EXPECT_EQ(row.y, dropped.y);
            }

            // Grab it at the edge pixel nearest to it and drag it back inside. The pixel next to
            // the last row or column: at a ratio of 2 or 1.5 the last one lies less than a whole
            // logical pixel inside the viewport, and a press there goes to the dialog.
            QPoint edge = PlaneToPixel(dropped, size);
            edge.setX(std::clamp(edge.x(), 0, size.width() - 2));
            edge.setY(std::clamp(edge.y(), 0, size.height() - 2));
            const QPoint back = PixelToLogical(viewport, PlaneToPixel({-3, 2, 0}, size));
            MousePress(viewport, Qt::LeftButton, {}, PixelToLogical(viewport, edge));
            MouseMove(viewport, back);
            MouseRelease(viewport, Qt::LeftButton, {}, back);
            EXPECT_NEAR(-3.0, editor.points()[editor.index].x, 0.2) << "dragged back";
            EXPECT_NEAR(2.0, editor.points()[editor.index].y, 0.2) << "dragged back";
        }
    }
}

// The same through the X server: its own pointer events, the pointer kept by the viewport while
// the button is held, and the release off the window altogether, in the screen's corner below and
// to the left of it. Runs alone (CTest RUN_SERIAL): it moves the server's one pointer.
TEST_F(EditorTest, ThroughTheXServerAPointDraggedOffTheWindowIsOnItsEdgeAndComesBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "drives the X server's pointer; on "
                     << QGuiApplication::platformName().toStdString()
                     << " the test events reach Qt directly, as in the test before this one";
    }
    XServerPointer pointer;
    ASSERT_TRUE(pointer.IsAvailable()) << "the X server in DISPLAY has no XTEST extension";
    // Room on the screen to the left of and below the window, for the release.
    dlg->move(100, 50);
    for (const EditorRow& editor : Editors()) {
        SCOPED_TRACE(editor.name);
        ViewportWidget* viewport = Viewport(editor.id);
        const QSize size = ClientSize(editor.id);
        ScreenPlace place;
        ASSERT_TRUE(IsPlacedOnTheXScreen(viewport, pointer, &place));
        const QPoint& origin = place.origin;
        const QRect& screen = place.screen;
        const auto point = [&] { return editor.points()[editor.index]; };

        const QPoint start = origin + PlaneToPixel(point(), size);
        pointer.MoveTo(start.x(), start.y());
        pointer.Press(1);
        ASSERT_TRUE(WaitForButtons(Qt::LeftButton)) << "the press never arrived";
        const CVector3 picked = point();
        pointer.MoveTo(start.x() + 30, start.y() + 20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return point().x != picked.x; }))
            << "the drag never moved the point";
        pointer.MoveTo(screen.left() + 2, screen.bottom() - 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return point().x == -10.0 && point().y == -10.0; }))
            << "off the window the point stopped at " << point().x << ", " << point().y;
        pointer.Release(1);
        ASSERT_TRUE(WaitForButtons(Qt::NoButton)) << "the release off the window never arrived";

        // A hover across the viewport moves nothing; the corner picks the point again (the pixel
        // above the last row: the last lies less than a logical pixel inside at a ratio of 2).
        const QPoint corner = origin + QPoint(0, size.height() - 2);
        pointer.MoveTo(origin.x() + size.width() / 2, origin.y() + size.height() / 3);
        pointer.MoveTo(corner.x(), corner.y());
        pointer.Press(1);
        ASSERT_TRUE(WaitForButtons(Qt::LeftButton));
        EXPECT_EQ(-10.0, point().x) << "a hover after the release moved the point";
        EXPECT_EQ(-10.0, point().y) << "a hover after the release moved the point";
        const QPoint back = origin + PlaneToPixel({-3, 2, 0}, size);
        pointer.MoveTo(back.x(), back.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return point().x != -10.0; }))
            << "the point on the edge could not be dragged";
        pointer.Release(1);
        ASSERT_TRUE(WaitForButtons(Qt::NoButton));
        EXPECT_NEAR(-3.0, point().x, 0.2) << "dragged back";
        EXPECT_NEAR(2.0, point().y, 0.2) << "dragged back";
    }
}

// The same through a compositor's own pointer (the X server's it runs nested in): a point
// dragged out of its viewport, below it onto the caption, follows along the viewport's bottom
// edge as the pointer moves on, and the release there ends the drag (the editor lets go of the
// point, and a hover afterwards moves nothing). A compositor
// may give the pointer to the main window's surface once it leaves the viewport's (KWin does).
TEST_F(EditorTest, DraggingOnTheScreenThroughTheCompositorsPointerOutOfTheViewportFollowsItsEdge) {
    const QByteArray display = CompositorsPointerDisplay();
    if (display.isEmpty()) {
        GTEST_SKIP() << "needs a compositor nested in an X server whose pointer it takes "
                        "(SWEEP_COMPOSITOR_POINTER_DISPLAY_FILE)";
    }
    XServerPointer pointer(display.constData());
    ASSERT_TRUE(pointer.IsAvailable()) << "cannot open " << display.constData();
    for (const EditorRow& editor : Editors()) {
        SCOPED_TRACE(editor.name);
        const QSize size = ClientSize(editor.id);
        ViewportOnScreen shown;
        ASSERT_TRUE(
            FindViewportOnTheScreen(*dlg, editor.id, recorder.lastPicture[editor.id], &shown));
        const auto point = [&] { return editor.points()[editor.index]; };
        const auto onScreen = [&](QPoint framebufferPixel) {
            const QPointF p = shown.ToScreen(QPointF(framebufferPixel) + QPointF(0.5, 0.5));
            return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
        };
        const QPoint start = onScreen(PlaneToPixel(point(), size));
        pointer.MoveTo(start.x(), start.y());
        QTest::qWait(300);
        pointer.Press(1);
        QTest::qWait(300);
        const CVector3 picked = point();
        pointer.MoveTo(start.x() + 15, start.y() + 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return point().x != picked.x; }))
            << "the drag never moved the point";
        // Straight down, to half a grid square's height below the viewport's bottom edge, then
        // along it to the right.
        const int below = onScreen(QPoint(0, size.height())).y() + size.height() / 40;
        pointer.MoveTo(start.x(), below);
        EXPECT_TRUE(QTest::qWaitFor([&] { return point().y == -10.0; }, 5000))
            << "below the viewport the point stopped at " << point().x << ", " << point().y;
        const int along = start.x() + size.width() / 10;
        pointer.MoveTo(along, below);
        const double alongX =
            -10 + 20 * ((along + 0.5 - shown.origin.x()) / shown.scale) / size.width();
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(point().x - alongX) < 0.2; }, 5000))
            << "along the edge the point stopped at " << point().x << ", " << point().y
            << ", where the pointer is over x = " << alongX;
        EXPECT_EQ(-10.0, point().y) << "it stays on the edge";
        pointer.Release(1);
        const auto selected = [&] {
            return editor.id == CMainDlg::IDC_VIEWPORT1 ? dlg->m_bezierEditor.m_selected
                                                        : dlg->m_bsplineEditor.m_selected;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == -1; }, 5000))
            << "the release below the viewport did not end the drag";
        const CVector3 dropped = point();
        const QPoint middle = onScreen(QPoint(size.width() / 2, size.height() / 2));
        pointer.MoveTo(middle.x(), middle.y());
        QTest::qWait(500);
        EXPECT_EQ(dropped.x, point().x) << "a hover after the release moved the point";
        EXPECT_EQ(dropped.y, point().y) << "a hover after the release moved the point";
        // The point back where it was, for the other editor's turn and later tests.
        editor.points()[editor.index] = picked;
        dlg->OnPaint();
        ProcessEvents();
    }
}

// The X display whose pointer is the display server's own: empty for the X server the test runs
// on, the one a compositor runs nested in on Wayland; none where the compositor has no such one.
std::optional<QByteArray> ServersPointerDisplay() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return QByteArray();
    }
    const QByteArray display = CompositorsPointerDisplay();
    return display.isEmpty() ? std::nullopt : std::optional<QByteArray>(display);
}

// A drag whose pointer leaves its viewport with the button held and comes back goes on: out over
// the dialog between the editors, over the next viewport, out of the window altogether, each time
// back into the viewport, and the point follows the pointer all the way (on the viewport's edge
// while the pointer is outside it). Through the display server's own pointer: the X server's, or
// the one of the X server a compositor runs nested in. The release inside the viewport ends it.
TEST_F(
    EditorTest,
    DraggingOnTheScreenOutOfTheViewportAndBackGoesOnOverTheDialogTheNextViewportAndOffTheWindow) {
    const bool wayland = QGuiApplication::platformName() != QLatin1String("xcb");
    const std::optional<QByteArray> display = ServersPointerDisplay();
    if (!display) {
        GTEST_SKIP() << "needs a compositor nested in an X server whose pointer it takes "
                        "(SWEEP_COMPOSITOR_POINTER_DISPLAY_FILE)";
    }
    XServerPointer pointer(display->isEmpty() ? nullptr : display->constData());
    ASSERT_TRUE(pointer.IsAvailable()) << "cannot open the X server's pointer";
    if (!wayland) {
        dlg->move(100, 50);  // room on the screen around the window, at every ratio
    }
    const std::vector<EditorRow> editors = Editors();
    for (const EditorRow& editor : editors) {
        SCOPED_TRACE(editor.name);
        ViewportWidget* viewport = Viewport(editor.id);
        const QSize size = ClientSize(editor.id);
        const double ratio = viewport->devicePixelRatioF();
        ViewportOnScreen shown;
        QRect screen;
        if (wayland) {
            ASSERT_TRUE(
                FindViewportOnTheScreen(*dlg, editor.id, recorder.lastPicture[editor.id], &shown));
            screen = shown.screen.rect();
        } else {
            ScreenPlace place;
            ASSERT_TRUE(IsPlacedOnTheXScreen(viewport, pointer, &place));
            shown.origin = place.origin;
            screen = place.screen;
        }
        // Screen pixels of a place given in the viewport's logical pixels.
        const auto onScreen = [&](QPointF logical) {
            const QPointF p = shown.ToScreen(logical * ratio);
            return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
        };
        const auto point = [&] { return editor.points()[editor.index]; };
        const auto near = [&](const CVector3& to) {
            return std::abs(point().x - to.x) < 0.3 && std::abs(point().y - to.y) < 0.3;
        };
        const auto planeToScreen = [&](const CVector3& p) {
            return onScreen(QPointF(PlaneToPixel(p, size)) / ratio + QPointF(0.5, 0.5) / ratio);
        };

        const auto onTheScreen = [&](QPointF logical) {
            return screen.adjusted(5, 5, -5, -5).contains(onScreen(logical));
        };
        // The places to go out to, in the viewport's logical pixels: the middle of the gap
        // between it and the next viewport (to its right, or to its left where the screen ends
        // first), the middle of that viewport, and 40 pixels off the window on whichever side
        // the screen has room for it.
        QPointF gap;
        QPointF overNext;
        for (int nextId : {editor.id + 1, editor.id - 1}) {
            if (nextId < CMainDlg::IDC_VIEWPORT1 || nextId > CMainDlg::IDC_VIEWPORT3) {
                continue;
            }
            const ViewportWidget* next = Viewport(nextId);
            const QRect nextRect(viewport->mapFrom(dlg.get(), next->mapTo(dlg.get(), QPoint(0, 0))),
                                 next->size());
            const double gapX = nextId > editor.id ? (viewport->width() + nextRect.left()) / 2.0
                                                   : nextRect.right() / 2.0;
            gap = QPointF(gapX, viewport->height() / 2.0);
            overNext = QPointF(nextRect.center());
            if (onTheScreen(gap) && onTheScreen(overNext)) {
                break;
            }
        }
        const QRect window(viewport->mapFrom(dlg.get(), QPoint(0, 0)), dlg->size());
        std::vector<QPointF> offWindow = {QPointF(window.left() - 40, viewport->height() / 2.0),
                                          QPointF(viewport->width() / 2.0, window.bottom() + 40),
                                          QPointF(viewport->width() / 2.0, window.top() - 40)};
        const auto off = std::find_if(offWindow.begin(), offWindow.end(), onTheScreen);
        ASSERT_NE(off, offWindow.end()) << "no room on the screen around the window";
        struct Excursion {
            const char* name;
            QPointF to;
            CVector3 back;  // where the pointer comes back to, in the plane
        };
        const Excursion excursions[] = {
            {"over the dialog between the editors", gap, {-3, 2, 0}},
            {"over the next viewport", overNext, {4, -5, 0}},
            {"off the window", *off, {-6, -6, 0}},
        };

        const CVector3 picked = point();
        const QPoint start = planeToScreen(picked);
        pointer.MoveTo(start.x(), start.y());
        QTest::qWait(300);
        pointer.Press(1);
        QTest::qWait(300);
        pointer.MoveTo(start.x() + 10, start.y() + 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return point().x != picked.x; }, 5000))
            << "the drag never moved the point";
        for (const Excursion& excursion : excursions) {
            SCOPED_TRACE(excursion.name);
            ASSERT_TRUE(onTheScreen(excursion.to)) << "the place is off the screen";
            const QPoint out = onScreen(excursion.to);
            pointer.MoveTo(out.x(), out.y());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return std::abs(point().x) == 10.0 || std::abs(point().y) == 10.0; }, 5000))
                << "outside the viewport the point stopped at " << point().x << ", " << point().y
                << ", not on its edge";
            const QPoint back = planeToScreen(excursion.back);
            pointer.MoveTo(back.x(), back.y());
            EXPECT_TRUE(QTest::qWaitFor([&] { return near(excursion.back); }, 5000))
                << "back in the viewport the point stopped at " << point().x << ", " << point().y
                << " for " << excursion.back.x << ", " << excursion.back.y;
        }
        pointer.Release(1);
        const auto selected = [&] {
            return editor.id == CMainDlg::IDC_VIEWPORT1 ? dlg->m_bezierEditor.m_selected
                                                        : dlg->m_bsplineEditor.m_selected;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == -1; }, 5000))
            << "the release did not end the drag";
        // The point back where it was, for the other editor's turn and later tests.
        editor.points()[editor.index] = picked;
        dlg->OnPaint();
        ProcessEvents();
        QTest::qWait(300);
    }
}

// Another program's window raised under the pointer in the middle of a drag, asking for the
// focus (the user switching to another application with the button still held), and the button
// released over it: whichever window the compositor gives the release to, the drag is over, and
// once that window has gone a hover over the editor moves nothing. Through the compositor's own
// pointer.
TEST_F(EditorTest, DraggingOnTheScreenEndsWhenAnotherProgramsWindowTakesThePointerAndTheRelease) {
    const bool wayland = QGuiApplication::platformName() != QLatin1String("xcb");
    const std::optional<QByteArray> display = ServersPointerDisplay();
    if (!display) {
        GTEST_SKIP() << "needs a compositor nested in an X server whose pointer it takes "
                        "(SWEEP_COMPOSITOR_POINTER_DISPLAY_FILE)";
    }
    XServerPointer pointer(display->isEmpty() ? nullptr : display->constData());
    ASSERT_TRUE(pointer.IsAvailable()) << "cannot open the X server's pointer";
    const int id = CMainDlg::IDC_VIEWPORT1;
    std::vector<CVector3>& points = GetCurveModel()->bezier.m_controlPoints;
    const QSize size = ClientSize(id);
    // Where the viewport's pixels are on the server's screen.
    ViewportOnScreen shown;
    if (wayland) {
        ASSERT_TRUE(FindViewportOnTheScreen(*dlg, id, recorder.lastPicture[id], &shown));
    } else {
        dlg->move(100, 50);  // wholly on the screen at every ratio
        ScreenPlace place;
        ASSERT_TRUE(IsPlacedOnTheXScreen(Viewport(id), pointer, &place));
        shown.origin = place.origin;
    }
    const auto onScreen = [&](QPoint framebufferPixel) {
        const QPointF p = shown.ToScreen(QPointF(framebufferPixel) + QPointF(0.5, 0.5));
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    };
    const QPoint start = onScreen(PlaneToPixel(points[1], size));
    pointer.MoveTo(start.x(), start.y());
    QTest::qWait(300);
    pointer.Press(1);
    QTest::qWait(300);
    const CVector3 picked = points[1];
    const QPoint dragged = start + QPoint(15, 10);
    pointer.MoveTo(dragged.x(), dragged.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return points[1].x != picked.x; }))
        << "the drag never moved the point";

    QProcess cover;
    // At the scale of the screen, not of the test (which places its window in screen pixels).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    cover.setProcessEnvironment(environment);
    cover.start(QStringLiteral(SWEEP_COVER_PROGRAM), {});
    ASSERT_TRUE(cover.waitForStarted(5000)) << "could not start " << SWEEP_COVER_PROGRAM;
    const auto tell = [&](const QByteArray& command, const char* answer) {
        cover.write(command + '\n');
        while (!cover.canReadLine()) {
            if (!cover.waitForReadyRead(10000)) {
                return false;
            }
        }
        return cover.readLine().trimmed() == answer;
    };
    // Over the pointer where the window system lets a client place its window (X11); a
    // compositor places it itself.
    ASSERT_TRUE(
        tell(QStringLiteral("show %1 %2").arg(dragged.x() - 450).arg(dragged.y() - 280).toLatin1(),
             "shown"))
        << "the other window did not open";
    // A spot well inside the other window, the nearest to the pointer: on X11 the middle of
    // its window as the X server has it; on Wayland a spot of its colour on the compositor's
    // screen.
    QPoint over(-1, -1);
    const auto findCover = [&] {
        if (!wayland) {
            XWindowPlace place;
            std::vector<XWindowPlace> children;
            if (!pointer.FindWindowOfProcess(cover.processId(), &place, &children)) {
                return false;
            }
            over = QPoint(place.x + place.width / 2, place.y + place.height / 2);
            return true;
        }
        std::string error;
        const QImage screen = GrabTheCompositorsScreen(&error);
        const auto isCover = [&](int x, int y) {
            return screen.valid(x, y) && (screen.pixel(x, y) & 0xffffff) == 0xff00ff;
        };
        int best = -1;
        for (int y = 0; y < screen.height(); y += 8) {
            for (int x = 0; x < screen.width(); x += 8) {
                if (isCover(x, y) && isCover(x - 20, y - 20) && isCover(x + 20, y + 20)) {
                    const int distance = (QPoint(x, y) - dragged).manhattanLength();
                    if (best < 0 || distance < best) {
                        best = distance;
                        over = QPoint(x, y);
                    }
                }
            }
        }
        return best >= 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(findCover, 10000)) << "the other window never showed";
    QTest::qWait(300);
    pointer.MoveTo(over.x(), over.y());
    QTest::qWait(300);
    pointer.Release(1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Viewport(id)->HeldButtons() == Qt::NoButton &&
                   dlg->m_bezierEditor.m_selected == -1;
        },
        5000))
        << "the drag did not end";
    ASSERT_TRUE(tell("hide", "hidden")) << "the other window did not go";
    cover.closeWriteChannel();
    cover.waitForFinished(5000);
    QTest::qWait(500);

    const CVector3 dropped = points[1];
    for (const QPoint& at : {QPoint(size.width() / 2, size.height() / 2),
                             QPoint(size.width() / 4, size.height() / 3)}) {
        const QPoint hover = onScreen(at);
        pointer.MoveTo(hover.x(), hover.y());
        QTest::qWait(300);
    }
    EXPECT_EQ(dropped.x, points[1].x) << "a hover after the drag moved the point";
    EXPECT_EQ(dropped.y, points[1].y) << "a hover after the drag moved the point";
    points[1] = picked;
    dlg->OnPaint();
    ProcessEvents();
}

// When the framebuffer changes size (the window moved to a screen of another scale, or was
// resized), the client rectangle, glViewport and so picking follow before the next mouse message
// or frame. Driven by a resize: Qt 6.4 offers no way to change a screen's scale in a running test.
TEST(ViewportSizeTest, PickingAndTheFrameFollowANewFramebufferSize) {
    *GetCurveModel() = CurveModel();
    FrameRecorder recorder;
    BezierCurveEditorControl editor;
    std::unique_ptr<ViewportWidget> window = MakeLoneViewport(editor, 1002, QSize(200, 250));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    editor.DrawItem();
    const QSize logical(320, 140);
    window->resize(logical);
    QTRY_COMPARE(window->size(), logical);
    const double ratio = window->devicePixelRatio();
    const QSize pixels(qRound(logical.width() * ratio), qRound(logical.height() * ratio));

    // No frame in between: the press itself must already map over the new size.
    std::vector<CVector3>& points = GetCurveModel()->bezier.m_controlPoints;
    const QPoint target = PixelToLogical(window.get(), PlaneToPixel({-6, -4, 0}, pixels));
    MousePress(window.get(), Qt::LeftButton, {},
               PixelToLogical(window.get(), PlaneToPixel(points[3], pixels)));
    EXPECT_EQ(3, editor.m_selected) << "picked at its pixel in the new size";
    MouseMove(window.get(), target);
    MouseRelease(window.get(), Qt::LeftButton, {}, target);
    EXPECT_NEAR(-6.0, points[3].x, 0.1);
    EXPECT_NEAR(-4.0, points[3].y, 0.1);

    const ClientRect& rect = editor.GetClientRectangle();
    EXPECT_EQ(pixels, QSize(rect.right, rect.bottom));
    ASSERT_TRUE(editor.MakeCurrent());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    MakeNoneCurrent();
    EXPECT_EQ(pixels, QSize(viewport[2], viewport[3])) << "glViewport follows";
    EXPECT_EQ(pixels, recorder.lastPicture[1002].size()) << "the last frame covers the new size";
}

}  // namespace
