// The viewport control on its own: the frame sequence, the first white frame, the routing of
// mouse messages to the hooks in framebuffer pixels, and what happens without a context.
#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

#include "tests/gui/gui_support.h"

namespace {

// Records every hook call of the control, in order.
class RecordingControl : public COpenGLControl {
public:
    void DrawBackground() override { frameCalls.push_back("DrawBackground"); }
    void ApplyViewTransform() override { frameCalls.push_back("ApplyViewTransform"); }
    void DrawScene() override { frameCalls.push_back("DrawScene"); }
    void SetupProjection() override { frameCalls.push_back("SetupProjection"); }
    void LeftButtonDown(ClientPoint p) override { Record("LeftButtonDown", p); }
    void LeftButtonUp(ClientPoint p) override { Record("LeftButtonUp", p); }
    void RightButtonDown(ClientPoint p) override { Record("RightButtonDown", p); }
    void RightButtonUp(ClientPoint p) override { Record("RightButtonUp", p); }
    void MouseMoved(uint32_t flags, ClientPoint p) override {
        Record("MouseMoved", p);
        lastFlags = flags;
    }

    void Record(const char* hook, ClientPoint p) {
        calls.push_back(hook);
        points.push_back(QPoint(p.x, p.y));
        contextCurrentInHook = contextCurrentInHook || QOpenGLContext::currentContext() != nullptr;
    }

    // Frames may come at any time (an exposure), so their hooks are kept apart from the mouse's.
    std::vector<std::string> frameCalls;
    std::vector<std::string> calls;
    std::vector<QPoint> points;
    uint32_t lastFlags = 0;
    bool contextCurrentInHook = false;
};

// A lone viewport window of 200 x 150 logical pixels with a recording control.
class ViewportControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = MakeLoneViewport(control, 1002, QSize(200, 150));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        control.calls.clear();
        control.frameCalls.clear();
    }
    void TearDown() override { EXPECT_EQ(nullptr, QOpenGLContext::currentContext()); }

    QPoint Pixel(QPoint logical) const {
        const double r = window->devicePixelRatio();
        return QPoint(qRound(logical.x() * r), qRound(logical.y() * r));
    }

    FrameRecorder recorder;
    RecordingControl control;
    std::unique_ptr<ViewportWidget> window;
};

TEST_F(ViewportControlTest, AFrameRunsTheHooksInSequenceAndClearsToWhite) {
    control.frameCalls.clear();
    control.DrawItem();
    const std::vector<std::string> expected = {"SetupProjection", "ApplyViewTransform",
                                               "DrawBackground", "DrawScene"};
    EXPECT_EQ(expected, control.frameCalls);
    ASSERT_EQ(1u, recorder.lastPicture.count(1002));
    const QImage& picture = recorder.lastPicture[1002];
    const double r = window->devicePixelRatio();
    EXPECT_EQ(QSize(qRound(200 * r), qRound(150 * r)), picture.size())
        << "the frame covers the client area in framebuffer pixels";
    int white = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            white += picture.pixel(x, y) == qRgba(255, 255, 255, 255);
        }
    }
    EXPECT_EQ(picture.width() * picture.height(), white) << "every pixel of a bare frame is white";
    EXPECT_EQ(nullptr, QOpenGLContext::currentContext()) << "a frame leaves no context current";
}

// Qt moves the pointer to a press or release position first, so moves may come between the
// button messages; the button hooks and the explicit moves are what the test fixes.
TEST_F(ViewportControlTest, MouseMessagesReachTheHooksInFramebufferPixels) {
    MousePress(window.get(), Qt::LeftButton, {}, QPoint(20, 30));
    MouseMove(window.get(), QPoint(60, 70));
    MouseRelease(window.get(), Qt::LeftButton, {}, QPoint(61, 71));
    MousePress(window.get(), Qt::RightButton, Qt::ShiftModifier, QPoint(100, 40));
    MouseMove(window.get(), QPoint(110, 41));
    const uint32_t rightDragFlags = control.lastFlags;
    MouseRelease(window.get(), Qt::RightButton, {}, QPoint(110, 41));

    struct Expected {
        const char* hook;
        QPoint logical;
    };
    const std::vector<Expected> expected = {
        {"LeftButtonDown", {20, 30}},   {"MouseMoved", {60, 70}},  {"LeftButtonUp", {61, 71}},
        {"RightButtonDown", {100, 40}}, {"MouseMoved", {110, 41}}, {"RightButtonUp", {110, 41}}};
    // Each expected call, in order, with its point; other moves may come between them.
    size_t next = 0;
    for (size_t i = 0; i < control.calls.size() && next < expected.size(); ++i) {
        if (control.calls[i] == expected[next].hook &&
            control.points[i] == Pixel(expected[next].logical)) {
            ++next;
        } else {
            EXPECT_EQ("MouseMoved", control.calls[i]) << "unexpected call " << i;
        }
    }
    EXPECT_EQ(expected.size(), next)
        << "missing: " << (next < expected.size() ? expected[next].hook : "") << " at the pixel"
        << " of the logical position times the ratio " << window->devicePixelRatio();
    EXPECT_TRUE(rightDragFlags & MouseFlag::RightButton) << "flags of a move with the right held";
    EXPECT_FALSE(control.contextCurrentInHook) << "the hooks start with no context current";
}

std::vector<std::string> ButtonCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> buttons;
    for (const std::string& call : calls) {
        if (call != "MouseMoved") {
            buttons.push_back(call);
        }
    }
    return buttons;
}

// A gesture ends with its button's release wherever the pointer is then; and should the release
// go missing, the first move with the button up ends it.
TEST_F(ViewportControlTest, AReleaseOutsideTheViewportEndsTheGesture) {
    MousePress(window.get(), Qt::LeftButton, {}, QPoint(50, 50));
    MouseMove(window.get(), QPoint(250, 200));  // outside the 200 x 150 window
    MouseRelease(window.get(), Qt::LeftButton, {}, QPoint(260, -20));
    const std::vector<std::string> expected = {"LeftButtonDown", "LeftButtonUp"};
    EXPECT_EQ(expected, ButtonCalls(control.calls));
    EXPECT_EQ(Pixel(QPoint(260, -20)), control.points.back());

    control.calls.clear();
    control.OnLButtonDown(MouseFlag::LeftButton, ClientPoint{10, 10});
    control.OnMouseMove(0, ClientPoint{12, 12});  // the release never came
    const std::vector<std::string> lost = {"LeftButtonDown", "LeftButtonUp", "MouseMoved"};
    EXPECT_EQ(lost, control.calls) << "a move with the button up ends the gesture first";
}

TEST_F(ViewportControlTest, TheSecondPressOfADoubleClickReachesThePressHookOnce) {
    MouseDClick(window.get(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ("LeftButtonUp", ButtonCalls(control.calls).back());
    int presses = 0, releases = 0;
    for (const std::string& call : control.calls) {
        presses += call == "LeftButtonDown";
        releases += call == "LeftButtonUp";
    }
    EXPECT_EQ(2, presses) << "each of the two presses reaches the hook exactly once";
    EXPECT_EQ(2, releases);
}

// A viewport that no main window repaints shows a picture of its own size by itself: when it is
// first shown, shown again after a hide, and made larger (the picture it had then has the old
// size).
TEST(ViewportExposureTest, AViewportNoMainWindowRepaintsShowsAPictureOfItsSize) {
    FrameRecorder recorder;
    RecordingControl control;
    std::unique_ptr<ViewportWidget> window;
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"first shown", [&] { window = MakeLoneViewport(control, 1002, QSize(200, 150)); }},
        {"shown again",
         [&] {
             window->hide();
             QTest::qWait(100);
             window->show();
         }},
        {"made larger", [&] { window->resize(260, 190); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const ClientRect client = window->ClientRectangle();
            return recorder.LastFrameFits(1002, window.get()) &&
                   window->Picture().size() == QSize(client.right, client.bottom);
        })) << "no picture of the viewport's size";
    }
}

TEST(ViewportFailureTest, AViewportWithoutAContextSaysSoOnceAndStaysBlank) {
    FrameRecorder recorder;
    RecordingControl control;
    control.SubclassWindow(1004, nullptr);
    ::testing::internal::CaptureStderr();
    control.InitializeOpenGL();
    control.DrawItem();
    control.DrawItem();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(control.HasContext());
    EXPECT_TRUE(control.frameCalls.empty()) << "no hook runs without a context";
    EXPECT_TRUE(recorder.frames.empty());
    EXPECT_NE(std::string::npos, said.find("viewport 1004")) << said;
    EXPECT_NE(std::string::npos, said.find("has no window")) << said;
    EXPECT_EQ(said.find('\n'), said.rfind('\n')) << "said more than once: " << said;
}

}  // namespace
