// The swept surface in the real window: the first frame seen from the front, the surface where
// the stations project, and the surface following a drag in either editor within the same move.
#include <QTest>

#include <cmath>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"

namespace {

using SweptViewTest = MainWindowTest;

// The pixel of a world point in the 3D viewport's first frame: eye at distance 20 on +z, no
// rotation, a 60-degree frustum both ways.
QPoint FrontViewPixel(const CVector3& p, QSize size) {
    const double h = std::tan(3.14159265358979323846 / 6);
    const double depth = 20.0 - p.z;
    const double x = p.x / (h * depth);
    const double y = p.y / (h * depth);
    return QPoint(static_cast<int>(std::floor((x + 1) / 2 * size.width())),
                  static_cast<int>(std::floor((1 - y) / 2 * size.height())));
}

// Lit surface: the red material under the light, not the white background or an axis.
bool IsLitSurface(Rgb c) {
    return c.r > 40 && c.r > c.g + 20 && c.r > c.b + 20 && c.g == c.b;
}

TEST_F(SweptViewTest, TheFirstFrameShowsTheAxesFromTheFrontAndTheSurfaceOverTheStations) {
    const QImage picture = recorder.firstPicture[1004];
    const QSize size = ClientSize(1004);
    ASSERT_EQ(size, picture.size());
    EXPECT_TRUE(HasColourNear(picture, FrontViewPixel({9.5, 0, 0}, size), {255, 0, 0}, 1))
        << "the x axis runs red to the right";
    EXPECT_TRUE(HasColourNear(picture, FrontViewPixel({0, 9.5, 0}, size), {0, 255, 0}, 1))
        << "the y axis runs green upwards";
    EXPECT_TRUE(HasColourNear(picture, FrontViewPixel({-5, -5, 0}, size), {255, 255, 255}, 0))
        << "background";

    const BezierCurve& trajectory = GetCurveModel()->bezier;
    for (int station : {2, 25, 48}) {
        const QPoint pixel = FrontViewPixel(trajectory.Evaluate(station / 50.0), size);
        const Rgb c = PixelAt(picture, pixel);
        EXPECT_TRUE(IsLitSurface(c))
            << "station " << station << " at pixel " << pixel.x() << ", " << pixel.y() << " is ("
            << c.r << ", " << c.g << ", " << c.b << ")";
    }
}

// The axes are drawn the same way in every frame: whatever state the surface left behind, a
// later frame of the unchanged view is the very picture of the first.
TEST_F(SweptViewTest, EveryFrameOfAnUnchangedViewIsTheSamePicture) {
    ASSERT_EQ(1u, recorder.firstPicture.count(1004));
    SendMainWindowPaint(Viewport(1002));
    SendMainWindowPaint(Viewport(1002));
    EXPECT_EQ(recorder.firstPicture[1004], recorder.lastPicture[1004]);
}

TEST_F(SweptViewTest, ADragInEitherEditorChangesTheSurfaceWithinTheSameMove) {
    struct Row {
        const char* name;
        int id;
        CVector3 from, to;
    };
    const Row rows[] = {
        {"trajectory end point", 1002, {1, 6, 0}, {5, 3, 0}},
        {"cross-section point", 1003, {4, 3, 0}, {7, 6, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewportWindow* viewport = Viewport(row.id);
        const QImage before = recorder.lastPicture[1004];
        QTest::mousePress(viewport, Qt::LeftButton, {},
                          PixelToLogical(viewport, PlaneToPixel(row.from, ClientSize(row.id))));
        recorder.frames.clear();
        QTest::mouseMove(viewport,
                         PixelToLogical(viewport, PlaneToPixel(row.to, ClientSize(row.id))));
        ASSERT_FALSE(recorder.frames.empty()) << row.name;
        EXPECT_EQ(1004, recorder.frames.back()) << row.name;
        const QImage after = recorder.lastPicture[1004];
        int changed = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                changed += before.pixel(x, y) != after.pixel(x, y);
            }
        }
        EXPECT_GT(changed, after.width() * after.height() / 50) << row.name;
        QTest::mouseRelease(viewport, Qt::LeftButton, {},
                            PixelToLogical(viewport, PlaneToPixel(row.to, ClientSize(row.id))));
    }
}

}  // namespace
