// A seeded fuzzer of mouse input on the real window: random presses, releases, double clicks
// and moves of both buttons, inside and far outside the three viewports, with both buttons held
// at once, control points dragged onto each other and off the grid, the camera turned and zoomed
// to its limits. After every event the invariants hold, every control point among them lying in
// the square its editor shows; after the run the user can still grab every control point and
// drag it where the test says, and a fresh window shown the same curves and camera draws exactly
// the same pictures, so no broken state lingers.
//
// SWEEP_FUZZ_EVENTS (per seed, default 5000) and SWEEP_FUZZ_SEEDS (default 4) set the size;
// SWEEP_FUZZ_EVENTS=1000000 runs a million per seed by hand.
#include <QOpenGLContext>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"

namespace {

int EnvironmentCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

bool IsRotation(const float* m, double tolerance) {
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            double dot = 0;
            for (int r = 0; r < 3; ++r) {
                dot += double(m[4 * a + r]) * m[4 * b + r];
            }
            if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) <= tolerance)) {
                return false;
            }
        }
    }
    return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[12] == 0 && m[13] == 0 && m[14] == 0 &&
           m[15] == 1;
}

class MouseFuzzer {
public:
    MouseFuzzer(CMainDlg& dlg, unsigned seed) : m_dlg(dlg), m_random(seed) {}

    // One random event; returns a description for the failure message.
    std::string Step() {
        const int ids[] = {CMainDlg::IDC_VIEWPORT1, CMainDlg::IDC_VIEWPORT2,
                           CMainDlg::IDC_VIEWPORT3};
        const int id = ids[Uniform(0, 2)];
        ViewportWidget* viewport = m_dlg.GetViewport(id);
        const QPoint at = Position(id, viewport);
        const Qt::MouseButton button = Uniform(0, 2) == 0 ? Qt::RightButton : Qt::LeftButton;
        const int action = Uniform(0, 99);
        std::string what;
        if (id == CMainDlg::IDC_VIEWPORT3 && Uniform(0, 39) == 0) {
            // Zoom to an extreme: a run of long moves one way with the right button held.
            const int direction = Uniform(0, 1) == 0 ? -1 : 1;
            QPoint p(viewport->width() / 2, viewport->height() / 2);
            MousePress(viewport, Qt::RightButton, {}, p);
            for (int k = 0; k < 40; ++k) {
                p.rx() += direction * 2000;
                p.rx() = p.x() > 30000 || p.x() < -30000 ? 0 : p.x();
                MouseMove(viewport, p);
            }
            return direction < 0 ? "zoom in to the limit" : "zoom out to the limit";
        }
        if (action < 55) {
            MouseMove(viewport, at);
            what = "move";
        } else if (action < 72) {
            MousePress(viewport, button, {}, at);
            what = "press";
        } else if (action < 90) {
            MouseRelease(viewport, button, {}, at);
            what = "release";
        } else if (action < 96) {
            MouseDClick(viewport, button, {}, at);
            what = "double click";
        } else {
            MouseClick(viewport, button, {}, at);
            what = "click";
        }
        if (Uniform(0, 9) == 0) {
            QCoreApplication::processEvents();  // let invalidated viewports repaint
        }
        return what + (button == Qt::LeftButton ? " left" : " right") + " in " +
               std::to_string(id) + " at " + std::to_string(at.x()) + ", " + std::to_string(at.y());
    }

private:
    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    // Mostly on or near a control point (so drags happen and points meet), sometimes anywhere
    // in the viewport, sometimes far outside it.
    QPoint Position(int id, ViewportWidget* viewport) {
        const int kind = Uniform(0, 9);
        const int w = viewport->width(), h = viewport->height();
        if (kind < 4 && id != CMainDlg::IDC_VIEWPORT3) {
            const CurveModel& model = *GetCurveModel();
            const std::vector<CVector3>& points = id == CMainDlg::IDC_VIEWPORT1
                                                      ? model.bezier.m_controlPoints
                                                      : model.bspline.m_controlPoints;
            const CVector3& p = points[Uniform(0, 3)];
            return QPoint(static_cast<int>((p.x + 10) / 20 * w) + Uniform(-3, 3),
                          static_cast<int>((10 - p.y) / 20 * h) + Uniform(-3, 3));
        }
        if (kind < 8) {
            return QPoint(Uniform(0, w - 1), Uniform(0, h - 1));
        }
        return QPoint(Uniform(-2000, 2000 + w), Uniform(-2000, 2000 + h));
    }

    CMainDlg& m_dlg;
    std::mt19937 m_random;
};

bool InViewSquare(const std::vector<CVector3>& points) {
    for (const CVector3& p : points) {
        if (!(p.x >= -10 && p.x <= 10 && p.y >= -10 && p.y <= 10 && p.z == 0)) {
            return false;
        }
    }
    return true;
}

// Picks every control point of one editor where it lies and drags it to a place of the test's
// choosing, with a real press, move and release, as a user would to tidy up. The lowest index
// within reach wins a press, so points go in index order, each to a free place: one well away
// from every point still to come and from the places already taken.
void DragEveryPointSomewhereElse(CMainDlg& dlg, int id, std::vector<CVector3>& points) {
    ViewportWidget* viewport = dlg.GetViewport(id);
    const ClientRect& rect = viewport->ClientRectangle();
    const QSize size(rect.right, rect.bottom);
    const CVector3 places[] = {{-7, -7, 0}, {7, -7, 0}, {-7, 7, 0}, {7, 7, 0}, {0, 0, 0},
                               {-7, 0, 0},  {7, 0, 0},  {0, -7, 0}, {0, 7, 0}};
    std::vector<CVector3> taken;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto farFrom = [](const CVector3& a, const CVector3& b) {
            const CVector3 d = a - b;
            return d.x * d.x + d.y * d.y > 4 * 3.0;  // twice the capture radius
        };
        const CVector3* target = nullptr;
        for (const CVector3& place : places) {
            bool free = true;
            for (size_t k = i + 1; k < points.size(); ++k) {
                free = free && farFrom(place, points[k]);
            }
            for (const CVector3& t : taken) {
                free = free && farFrom(place, t);
            }
            if (free) {
                target = &place;
                break;
            }
        }
        ASSERT_NE(nullptr, target) << "viewport " << id << ": no free place for point " << i;
        // Not on the last row or column: at a ratio of 2 or 1.5 it lies less than a whole logical
        // pixel inside the viewport, and a press there goes to the dialog.
        QPoint at = PlaneToPixel(points[i], size);
        at.setX(std::clamp(at.x(), 0, size.width() - 2));
        at.setY(std::clamp(at.y(), 0, size.height() - 2));
        const QPoint to = PixelToLogical(viewport, PlaneToPixel(*target, size));
        MousePress(viewport, Qt::LeftButton, {}, PixelToLogical(viewport, at));
        MouseMove(viewport, to);
        MouseRelease(viewport, Qt::LeftButton, {}, to);
        EXPECT_NEAR(target->x, points[i].x, 0.2)
            << "viewport " << id << ": point " << i << " could not be grabbed where it lay, at "
            << at.x() << ", " << at.y();
        EXPECT_NEAR(target->y, points[i].y, 0.2) << "viewport " << id << ": point " << i;
        taken.push_back(*target);
    }
}

using MouseFuzzTest = MainWindowTest;

TEST_F(MouseFuzzTest, NothingTheMouseDoesBreaksTheProgram) {
    const int events = EnvironmentCount("SWEEP_FUZZ_EVENTS", 5000);
    const int seeds = EnvironmentCount("SWEEP_FUZZ_SEEDS", 4);
    recorder.capturePictures = false;
    const COpenGL3DControl& view = dlg->m_sweepView;
    for (int seed = 1; seed <= seeds; ++seed) {
        MouseFuzzer fuzzer(*dlg, static_cast<unsigned>(seed));
        for (int k = 0; k < events; ++k) {
            const std::string event = fuzzer.Step();
            const std::string where =
                "seed " + std::to_string(seed) + ", event " + std::to_string(k) + ": " + event;
            ASSERT_EQ(errorsAtStart, COpenGLControl::GetErrorCount()) << where;
            ASSERT_EQ(nullptr, QOpenGLContext::currentContext()) << where;
            const CurveModel& model = *GetCurveModel();
            ASSERT_EQ(4u, model.bezier.m_controlPoints.size()) << where;
            ASSERT_EQ(4, model.bspline.m_count) << where;
            ASSERT_EQ(4u, model.bspline.m_controlPoints.size()) << where;
            ASSERT_TRUE(InViewSquare(model.bezier.m_controlPoints))
                << where << ": a trajectory point left the square its editor shows";
            ASSERT_TRUE(InViewSquare(model.bspline.m_controlPoints))
                << where << ": a cross-section point left the square its editor shows";
            ASSERT_TRUE(std::isfinite(view.camera.m_distance)) << where;
            ASSERT_GE(view.camera.m_distance, std::nextafter(2.0f, 0.0f)) << where;
            ASSERT_LE(view.camera.m_distance, CCamera::kMaxDistance) << where;
            ASSERT_TRUE(IsRotation(view.camera.m_matrix, 1e-3)) << where;
        }
        // Let go of everything before the next seed.
        MouseRelease(Viewport(1004), Qt::LeftButton, {}, QPoint(5, 5));
        MouseRelease(Viewport(1004), Qt::RightButton, {}, QPoint(5, 5));
    }

    // Let go of everything, then tidy up every control point by hand.
    for (int id : {1002, 1003, 1004}) {
        MouseRelease(Viewport(id), Qt::LeftButton, {}, QPoint(5, 5));
    }
    DragEveryPointSomewhereElse(*dlg, 1002, GetCurveModel()->bezier.m_controlPoints);
    DragEveryPointSomewhereElse(*dlg, 1003, GetCurveModel()->bspline.m_controlPoints);

    // A fresh window, shown the very same curves and camera, must draw the same pictures.
    recorder.capturePictures = true;
    ProcessEvents();
    SendMainWindowPaint(Viewport(1002));
    const std::map<int, QImage> fuzzed = recorder.lastPicture;
    const CCamera camera = dlg->m_sweepView.camera;
    dlg.reset();
    CMainDlg fresh;
    fresh.Create();
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    for (int id : {1002, 1003, 1004}) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.GetViewport(id))) << "viewport " << id;
    }
    ASSERT_TRUE(GetsRegisteredRatio(fresh.windowHandle()));
    QTest::qWait(30);
    fresh.m_sweepView.camera = camera;
    SendMainWindowPaint(fresh.GetViewport(1002));
    for (int id : {1002, 1003, 1004}) {
        EXPECT_TRUE(fuzzed.at(id) == recorder.lastPicture[id])
            << "viewport " << id << " of the fuzzed window differs from a fresh one";
    }
}

}  // namespace
