// The swept surface in the real window: the first frame seen from the front, the surface where
// the stations project, and the surface following a drag in either editor within the same move.
#include <GL/gl.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/reference_frames.h"
#include "views/cylinder_view.h"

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

// The surface's red material, not the white background or an axis. Whether it is lit as it
// should be is the lighting test's business.
::testing::AssertionResult IsSurfaceColour(const QImage& picture, QPoint pixel) {
    const Rgb c = PixelAt(picture, pixel);
    const bool surface = c.r > 40 && c.r > c.g + 20 && c.r > c.b + 20 && c.g == c.b;
    return (surface ? ::testing::AssertionSuccess() : ::testing::AssertionFailure())
           << "the pixel at " << pixel.x() << ", " << pixel.y() << " is (" << c.r << ", " << c.g
           << ", " << c.b << ")";
}

// The colour fixed-function lighting gives one vertex of the surface, worked out here from the
// lighting equation rather than by OpenGL: material (128, 0, 0) for ambient and diffuse through
// colour material, white specular with exponent 50; the default global ambient 0.2; light 0 with
// ambient 0.25, diffuse 0.9 and white specular at (-100, 130, 150, 1) given under the camera's
// rotation; an infinite viewer, so the half vector is L + (0, 0, 1). Everything in eye space,
// which for this view is the world turned by the camera (the eye distance lives in the
// projection matrix).
struct Lit {
    double r, g, b;
};
struct EyeFrame {
    double m[16];  // the camera's rotation, column-major
    CVector3 Apply(const CVector3& v) const {
        return CVector3(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                        m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }
};
double Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Lit LightVertex(const EyeFrame& eye, const CVector3& position, const CVector3& normal) {
    const CVector3 light = eye.Apply({-100, 130, 150});
    const CVector3 p = eye.Apply(position);
    const CVector3 n = eye.Apply(normal);
    CVector3 l = light - p;
    l.Normalize();
    const double material = 128.0 / 255.0;
    const double diffuse = std::max(0.0, Dot(n, l));
    double specular = 0.0;
    if (diffuse > 0.0) {
        CVector3 h = l + CVector3(0, 0, 1);
        h.Normalize();
        specular = std::pow(std::max(0.0, Dot(n, h)), 50.0);
    }
    const double red = material * (0.2 + 0.25) + material * 0.9 * diffuse + specular;
    return Lit{std::min(1.0, red), std::min(1.0, specular), std::min(1.0, specular)};
}

// Where the sweep puts a cross-section point and its normal, worked out here from the curves'
// control points: station s of the trajectory at K(s), its frame's first axis the unit vector
// to the right of K'(s) in the plane, its second the world z axis; a cross-section sample
// (a, b) at K(s) + a N + b z, its in-plane normal (c, d) turned into c N + d z.
struct SurfaceVertex {
    CVector3 position, normal;
};
SurfaceVertex SweptVertex(const CurveModel& model, int station, int sample) {
    const double s = station / 50.0, t = sample / 10.0;
    const std::vector<CVector3>& trajectory = model.bezier.m_controlPoints;
    const std::vector<CVector3>& section = model.bspline.m_controlPoints;
    const CVector3 k = DeCasteljauPoint(trajectory, s);
    const CVector3 n = RightNormal(DeCasteljauDerivative(trajectory, s));
    const CVector3 q = UniformBSplinePoint(section, t);
    const CVector3 m = RightNormal(UniformBSplineDerivative(section, t));
    const CVector3 up(0, 0, 1);
    return {k + n * q.x + up * q.y, n * m.x + up * m.y};
}

// Draws, with the 3D viewport's context current, what its frame must show: the axes, the purple
// trajectory and the surface's strips, each vertex in the colour LightVertex gives it, lighting
// off, with the projection and rotation of `camera`; and reads it back.
QImage DrawExpectedFrame(const CCamera& camera, QSize size) {
    const CurveModel& model = *GetCurveModel();
    EyeFrame eye{};
    std::copy(camera.m_matrix, camera.m_matrix + 16, eye.m);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double h = std::tan(3.14159265358979323846 / 6);
    glFrustum(-h, h, -h, h, 1, 100);
    glTranslatef(0, 0, -camera.m_distance);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(camera.m_matrix);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glLineWidth(DeviceWidthAtRegisteredRatio(2));
    glBegin(GL_LINES);
    const int axes[3][3] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    for (const auto& axis : axes) {
        glColor3f(axis[0] / 10.0f, axis[1] / 10.0f, axis[2] / 10.0f);
        glVertex3i(0, 0, 0);
        glVertex3i(axis[0], axis[1], axis[2]);
    }
    glEnd();
    glColor3ub(128, 0, 128);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 100; ++i) {
        const CVector3 p = DeCasteljauPoint(model.bezier.m_controlPoints, i / 100.0);
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
    // Station 0 alone, then each band between two stations, previous ring first.
    const int ringSize = 10 * model.bspline.m_count + 1;
    const auto vertex = [&](int station, int sample) {
        const SurfaceVertex v = SweptVertex(model, station, sample);
        const Lit c = LightVertex(eye, v.position, v.normal);
        glColor3d(c.r, c.g, c.b);
        glVertex3d(v.position.x, v.position.y, v.position.z);
    };
    for (int i = 0; i <= 50; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = 0; j < ringSize; ++j) {
            if (i > 0) {
                vertex(i - 1, j);
            }
            vertex(i, j);
        }
        glEnd();
    }
    glFinish();
    const QImage picture = ReadBackPicture(size);
    glPopAttrib();
    return picture;
}

TEST_F(SweptViewTest, EveryFrameIsWholeTheAxesTrajectoryAndSurfaceLitAsTheLightingEquationSays) {
    ViewportWidget* viewport = Viewport(1004);
    const QPoint centre(viewport->width() / 2, viewport->height() / 2);
    // A drag in an editor; the frame to check is the one the move itself drew.
    const auto drag = [&](int id, std::vector<CVector3>& points, int index, const CVector3& to) {
        DragPointTo(id, points, index, to);
        EXPECT_EQ(1004, recorder.frames.empty() ? 0 : recorder.frames.back());
    };
    std::vector<CVector3>& trajectory = GetCurveModel()->bezier.m_controlPoints;
    std::vector<CVector3>& section = GetCurveModel()->bspline.m_controlPoints;
    const auto dragTrajectoryPoint = [&] { drag(1002, trajectory, 1, {-4, 5, 0}); };
    const auto dragSectionPoint = [&] { drag(1003, section, 3, {-2, -7, 0}); };
    struct Row {
        const char* name;
        std::function<void()> act;
        bool drawnByTheGesture;
    };
    const Row rows[] = {
        {"the first frame", [] {}, false},
        {"turned: the light turns with the surface",
         [&] {
             MousePress(viewport, Qt::LeftButton, {}, centre);
             MouseMove(viewport, centre + QPoint(35, -25));
             MouseRelease(viewport, Qt::LeftButton, {}, centre + QPoint(35, -25));
         },
         false},
        // The strip of station 0 lies in the plane of the first cross-section and closes the
        // tube's start, which faces (-9, -6, 0). A press 47 degrees from the arcball's centre
        // in that direction, moved to the centre, makes a chord of 0.8: a quarter turn that
        // brings the start to face the viewer.
        {"turned a quarter towards the start of the sweep, where station 0 closes it",
         [&] {
             const double w = viewport->width(), h = viewport->height();
             const double x = -std::sin(47 * 3.14159265358979323846 / 180) * 9 / std::sqrt(117.0);
             const double y = -std::sin(47 * 3.14159265358979323846 / 180) * 6 / std::sqrt(117.0);
             MousePress(viewport, Qt::LeftButton, {},
                        QPoint(qRound((x + 1) / 2 * w), qRound((1 - y) / 2 * h)));
             MouseMove(viewport, centre);
             MouseRelease(viewport, Qt::LeftButton, {}, centre);
         },
         false},
        {"zoomed in",
         [&] {
             MousePress(viewport, Qt::RightButton, {}, centre);
             MouseMove(viewport, centre - QPoint(50, 0));
             MouseRelease(viewport, Qt::RightButton, {}, centre - QPoint(50, 0));
         },
         false},
        {"a trajectory point dragged", dragTrajectoryPoint, true},
        {"a cross-section point dragged", dragSectionPoint, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        if (!row.drawnByTheGesture) {
            dlg->m_sweepView.DrawItem();
        }
        const QImage actual = recorder.lastPicture[1004];
        ASSERT_TRUE(dlg->m_sweepView.MakeCurrent());
        const QImage expected = DrawExpectedFrame(dlg->m_sweepView.camera, ClientSize(1004));
        MakeNoneCurrent();
        // Mesa computes the lighting in single precision: a level off here and there, no more.
        const int allowed = actual.width() * actual.height() / 2000;
        EXPECT_TRUE(MatchesReference(actual, expected, 2, allowed, "1004"));
    }
}

// What the scene sends, recorded by OpenGL's feedback mode: the trajectory as 100 line segments
// and the surface as 51 strips, station 0's alone (its ring of 10n + 1 vertices, 10n - 1
// triangles, in the plane of the first cross-section) and 50 bands of 2 * 10n triangles each,
// from station 0 to station 50.
TEST_F(SweptViewTest, TheSceneSendsTheTrajectoryAndEveryStripFromStationZeroToFifty) {
    CylinderView& view = dlg->m_sweepView;
    ASSERT_TRUE(view.MakeCurrent());
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    view.SetupProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view.ApplyViewTransform();
    view.DrawScene();
    const GLint values = glRenderMode(GL_RENDER);
    MakeNoneCurrent();
    ASSERT_GT(values, 0) << "the feedback buffer overflowed";
    int triangles = 0, lines = 0, other = 0;
    for (GLint k = 0; k < values;) {
        const GLint token = static_cast<GLint>(buffer[k++]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint n = static_cast<GLint>(buffer[k++]);
            triangles += n == 3;
            other += n != 3;
            k += 3 * n;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++lines;
            k += 6;
        } else if (token == GL_POINT_TOKEN) {
            ++other;
            k += 3;
        } else {
            k += token == GL_PASS_THROUGH_TOKEN ? 1 : 0;
        }
    }
    const int samples = 10 * GetCurveModel()->bspline.m_count;
    EXPECT_EQ(100, lines) << "the trajectory through 101 samples";
    EXPECT_EQ((samples - 1) + 50 * 2 * samples, triangles)
        << "station 0's strip of " << samples - 1 << " triangles and 50 bands of " << 2 * samples;
    EXPECT_EQ(0, other);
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
        EXPECT_TRUE(IsSurfaceColour(picture, pixel)) << "station " << station;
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
        ViewportWidget* viewport = Viewport(row.id);
        const QImage before = recorder.lastPicture[1004];
        MousePress(viewport, Qt::LeftButton, {},
                   PixelToLogical(viewport, PlaneToPixel(row.from, ClientSize(row.id))));
        recorder.frames.clear();
        DeliverMouseMove(viewport,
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
        MouseRelease(viewport, Qt::LeftButton, {},
                     PixelToLogical(viewport, PlaneToPixel(row.to, ClientSize(row.id))));
    }
}

}  // namespace
