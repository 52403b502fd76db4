// Curves whose tangent vanishes somewhere leave non-finite values in some vertices. The program
// must draw on, raise no OpenGL error, and once the points move apart draw exactly what it drew
// before: nothing of a broken frame may linger in any viewport's state.
#include <QTest>

#include <functional>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"

namespace {

using DegenerateCurveTest = MainWindowTest;

int CountRedDominant(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            count += qRed(c) > qGreen(c) + 20 && qRed(c) > qBlue(c) + 20 && qGreen(c) == qBlue(c);
        }
    }
    return count;
}

TEST_F(DegenerateCurveTest, VanishingTangentsDrawOnAndLeaveNoTrace) {
    struct Row {
        const char* name;
        std::function<void(CurveModel&)> degenerate;
        bool surfaceStillShows;
    };
    const Row rows[] = {
        {"trajectory P1 on P0: no tangent at the first station",
         [](CurveModel& m) { m.bezier.m_controlPoints[1] = m.bezier.m_controlPoints[0]; }, true},
        {"trajectory P2 on P3: no tangent at the last station",
         [](CurveModel& m) { m.bezier.m_controlPoints[2] = m.bezier.m_controlPoints[3]; }, true},
        {"trajectory collapsed to one point",
         [](CurveModel& m) {
             for (CVector3& p : m.bezier.m_controlPoints) {
                 p = CVector3(2, 2, 0);
             }
         },
         false},
        {"cross-section P2 on P0: no tangent at t = 0, 2, 4",
         [](CurveModel& m) { m.bspline.m_controlPoints[2] = m.bspline.m_controlPoints[0]; }, true},
        {"cross-section P3 on P1: no tangent at t = 1, 3",
         [](CurveModel& m) { m.bspline.m_controlPoints[3] = m.bspline.m_controlPoints[1]; }, true},
        {"cross-section collapsed to one point",
         [](CurveModel& m) {
             for (CVector3& p : m.bspline.m_controlPoints) {
                 p = CVector3(-1, 1, 0);
             }
         },
         false},
    };
    const std::map<int, QImage> before = recorder.lastPicture;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // What a drag would have written: exact coincidence is what makes a tangent vanish.
        row.degenerate(*GetCurveModel());
        SendMainWindowPaint(Viewport(1002));
        SendMainWindowPaint(Viewport(1002));
        EXPECT_EQ(errorsAtStart, COpenGLControl::GetErrorCount()) << row.name;
        if (row.surfaceStillShows) {
            EXPECT_GT(CountRedDominant(recorder.lastPicture[1004]), 1000)
                << row.name << ": the finite stations are still drawn";
        }

        *GetCurveModel() = CurveModel();
        SendMainWindowPaint(Viewport(1002));
        for (int id : {1002, 1003, 1004}) {
            EXPECT_TRUE(before.at(id) == recorder.lastPicture[id])
                << row.name << ": viewport " << id << " differs once the points moved apart";
        }
    }
}

// The same through the mouse: dragging a control point onto its neighbour and on past it.
TEST_F(DegenerateCurveTest, DraggingPointsOntoEachOtherAndApartAgain) {
    ViewportWidget* viewport = Viewport(1002);
    const QSize size = ClientSize(1002);
    std::vector<CVector3>& points = GetCurveModel()->bezier.m_controlPoints;
    const QPoint p0 = PixelToLogical(viewport, PlaneToPixel(points[0], size));
    const QPoint p1 = PixelToLogical(viewport, PlaneToPixel(points[1], size));
    MousePress(viewport, Qt::LeftButton, {}, p1);
    MouseMove(viewport, p0);
    MouseRelease(viewport, Qt::LeftButton, {}, p0);
    // Both points now lie within reach of the same press: the lower index wins.
    MousePress(viewport, Qt::LeftButton, {}, p0);
    MouseMove(viewport, p0 + QPoint(0, -40));
    MouseRelease(viewport, Qt::LeftButton, {}, p0 + QPoint(0, -40));
    EXPECT_GT(points[0].y, 1.0) << "P0 was picked and moved up";
    EXPECT_NEAR(0.0, points[1].y, 0.1) << "P1 stayed where it was dropped";
    EXPECT_GT(CountRedDominant(recorder.lastPicture[1004]), 1000);
}

}  // namespace
