// A display without OpenGL: the window tells the user why its pictures are missing, once, and
// stays a window that the mouse cannot break and the keyboard can close. CTest runs this with
// Qt's X11 OpenGL support switched off (QT_XCB_GL_INTEGRATION=none) and SWEEP_EXPECT_NO_OPENGL
// set, so the copy cannot quietly run with OpenGL after all.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"

namespace {

struct Box {
    std::string title;
    std::string text;
};

// Answers every message box that comes up with OK, and keeps what each said.
class BoxWatcher {
public:
    BoxWatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(Box{box->windowTitle().toStdString(), box->text().toStdString()});
                box->accept();
            }
        });
        m_timer.start(20);
    }
    std::vector<Box> boxes;

private:
    QTimer m_timer;
};

bool OpenGLIsAvailable() {
    QOpenGLContext context;
    return context.create();
}

bool SameModel(const CurveModel& a, const CurveModel& b) {
    auto same = [](const std::vector<CVector3>& p, const std::vector<CVector3>& q) {
        if (p.size() != q.size()) {
            return false;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            if (p[i].x != q[i].x || p[i].y != q[i].y || p[i].z != q[i].z) {
                return false;
            }
        }
        return true;
    };
    return same(a.bezier.m_controlPoints, b.bezier.m_controlPoints) &&
           same(a.bspline.m_controlPoints, b.bspline.m_controlPoints);
}

TEST(NoOpenGLTest, OneBoxSaysWhyAndTheBlankWindowStaysUsableAndCloses) {
    const bool expectNone = !qEnvironmentVariableIsEmpty("SWEEP_EXPECT_NO_OPENGL");
    if (OpenGLIsAvailable()) {
        ASSERT_FALSE(expectNone) << "registered to run without OpenGL, but a context was made";
        GTEST_SKIP() << "OpenGL is available here; CTest runs this with QT_XCB_GL_INTEGRATION=none";
    }
    *GetCurveModel() = CurveModel();
    FrameRecorder recorder;
    BoxWatcher watcher;
    ::testing::internal::CaptureStderr();
    CMainDlg dlg;
    dlg.Create();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.boxes.empty(); }, 5000)) << "no box came up";
    QTest::qWait(500);  // long enough for a second or third box to come up
    const std::string said = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(1u, watcher.boxes.size()) << "one box for the window, not one per viewport";
    const Box& box = watcher.boxes.front();
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), box.title);
    for (const char* words :
         {"cannot be drawn", "no OpenGL", "the platform refused to create an OpenGL context",
          "libgl1-mesa-dri", "LIBGL_ALWAYS_SOFTWARE=1"}) {
        EXPECT_NE(std::string::npos, box.text.find(words))
            << "the box does not say '" << words << "': " << box.text;
    }
    for (const char* id : {"viewport 1002", "viewport 1003", "viewport 1004"}) {
        EXPECT_NE(std::string::npos, said.find(id)) << "standard error still names " << id;
    }

    // Every mouse action in every blank viewport: nothing moves, nothing is drawn, nothing more
    // is said or shown.
    ::testing::internal::CaptureStderr();
    for (int id : {CMainDlg::IDC_VIEWPORT1, CMainDlg::IDC_VIEWPORT2, CMainDlg::IDC_VIEWPORT3}) {
        ViewportWidget* viewport = dlg.GetViewport(id);
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            const QPoint from(viewport->width() / 2, viewport->height() / 2);
            MousePress(viewport, button, {}, from);
            MouseMove(viewport, from + QPoint(20, 15));
            MouseRelease(viewport, button, {}, from + QPoint(20, 15));
            MouseDClick(viewport, button, {}, from);
        }
        SendMainWindowPaint(viewport);
    }
    QTest::qWait(100);
    const std::string saidAfter = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("", saidAfter);
    EXPECT_TRUE(SameModel(CurveModel(), *GetCurveModel())) << "a blank viewport moved a point";
    EXPECT_TRUE(recorder.frames.empty()) << "a frame ran without a context";
    EXPECT_EQ(1u, watcher.boxes.size()) << "a mouse action brought up another box";

    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible()) << "Escape did not close the window";
}

}  // namespace
