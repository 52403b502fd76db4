// The program as it ships: the built executable (the one the install rules and the package
// install), started as a user starts it, driven through the X server's own pointer and keyboard,
// and read back from the X server's screen.
#include <X11/keysym.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/x_server_pointer.h"

namespace {

const char* const kProgram = SWEEP_PROGRAM;

// The stack of every thread of the running process `pid` (a child of this one), through gdb.
std::string StacksOf(qint64 pid) {
    QProcess gdb;
    gdb.start(
        QStringLiteral("gdb"),
        {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
         QStringLiteral("-nx"), QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!gdb.waitForFinished(30000)) {
        gdb.kill();
        gdb.waitForFinished(5000);
        return "(gdb did not finish)";
    }
    return gdb.readAllStandardOutput().toStdString() + gdb.readAllStandardError().toStdString();
}

QImage Shown(const XWindowPlace& window) {
    return QGuiApplication::primaryScreen()->grabWindow(window.id).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Whether the picture has the white of a viewport's background: its first frame is on screen.
bool HasWhite(const QImage& picture) {
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            if (picture.pixel(x, y) == qRgb(255, 255, 255)) {
                return true;
            }
        }
    }
    return false;
}

// Drags with the left button held from `from` to `to` (screen pixels) in a few steps.
void Drag(XServerPointer& pointer, QPoint from, QPoint to) {
    pointer.MoveTo(from.x(), from.y());
    pointer.Press(1);
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = from + (to - from) * step / 5;
        pointer.MoveTo(at.x(), at.y());
        QTest::qWait(30);
    }
    pointer.Release(1);
}

class ShippedProgramTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    QProcess program;
};

// Started under the test's X server: the window opens centred on the screen's available area,
// a drag in each editor changes that editor and the surface and leaves the other editor as it
// was, a turn changes the surface alone, and Escape ends the program with status 0 and nothing
// of its own said on standard error.
TEST_F(ShippedProgramTest, ThroughTheXServerItOpensCentredFollowsDragsAndATurnAndEndsWithEscape) {
    XServerPointer pointer;
    if (!pointer.IsAvailable() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server with the test extension, and the xcb platform";
    }
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // In the sanitizer build the leak check would report the graphics driver's allocations,
    // which this process keeps attributed by holding the driver loaded and the program cannot;
    // the program's own code is leak-checked in this process's tests.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
        environment.insert(
            QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    program.setProcessEnvironment(environment);
    program.start(QString::fromUtf8(kProgram), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << kProgram << " did not start";

    XWindowPlace window;
    std::vector<XWindowPlace> viewports;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return pointer.FindWindowOfProcess(program.processId(), &window, &viewports) &&
                   viewports.size() == 3;
        },
        20000))
        << "the program's window with its three viewports never appeared";

    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPointF centre = QPointF(available.center()) * ratio;
    EXPECT_NEAR(centre.x(), window.x + window.width / 2.0, ratio + 0.5)
        << "the window is not centred across the screen";
    EXPECT_NEAR(centre.y(), window.y + window.height / 2.0, ratio + 0.5)
        << "the window is not centred down the screen";

    std::vector<QImage> shown(3);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < 3; ++i) {
                shown[i] = Shown(viewports[i]);
                if (!HasWhite(shown[i])) {
                    return false;
                }
            }
            return true;
        },
        10000))
        << "the viewports never showed their first frames";
    QTest::qWait(300);
    for (size_t i = 0; i < 3; ++i) {
        shown[i] = Shown(viewports[i]);
    }

    const CurveModel defaults;
    auto onScreen = [&](size_t viewport, const CVector3& p) {
        const XWindowPlace& v = viewports[viewport];
        return QPoint(v.x, v.y) + PlaneToPixel(p, QSize(v.width, v.height));
    };
    auto centreOf = [&](size_t viewport) {
        const XWindowPlace& v = viewports[viewport];
        return QPoint(v.x + v.width / 2, v.y + v.height / 2);
    };
    struct Gesture {
        const char* name;
        QPoint from;
        std::vector<bool> changes;  // 1002, 1003, 1004
    };
    const Gesture gestures[] = {
        {"a drag in the trajectory editor",
         onScreen(0, defaults.bezier.m_controlPoints[1]),
         {true, false, true}},
        {"a drag in the cross-section editor",
         onScreen(1, defaults.bspline.m_controlPoints[0]),
         {false, true, true}},
        {"a turn of the surface", centreOf(2), {false, false, true}},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        Drag(pointer, gesture.from, gesture.from + QPoint(30, 20));
        std::vector<QImage> after(3);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                bool all = true;
                for (size_t i = 0; i < 3; ++i) {
                    after[i] = Shown(viewports[i]);
                    all = all && (after[i] != shown[i]) == gesture.changes[i];
                }
                return all;
            },
            5000));
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(gesture.changes[i], after[i] != shown[i])
                << "viewport " << 1002 + i << (gesture.changes[i] ? " did not change" : " changed");
        }
        shown = after;
    }

    pointer.MoveTo(centreOf(1).x(), centreOf(1).y());
    pointer.TypeKey(XK_Escape);
    ASSERT_TRUE(program.waitForFinished(10000)) << "Escape did not end the program";
    const std::string said = program.readAllStandardError().toStdString();
    EXPECT_EQ(QProcess::NormalExit, program.exitStatus()) << said;
    EXPECT_EQ(0, program.exitCode()) << said;
    EXPECT_EQ(std::string::npos, said.find("viewport ")) << said;
    EXPECT_EQ(std::string::npos, said.find("swept-surface:")) << said;
}

// Every way a start can find no display it can open: one line of the program's own naming the
// display it tried and what to do, status 1, no abort and no advice to reinstall. Whether a
// display can be opened is Qt's verdict, not a guess from the environment, so a gone display
// fails like a missing one.
TEST_F(ShippedProgramTest, EveryStartWithoutADisplayItCanOpenSaysSoInOneLineAndExitsWithOne) {
    QTemporaryDir runtime;
    // An X display number and a Wayland socket that nothing serves.
    int free = 90;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free))) {
        ++free;
    }
    const std::string goneX = ":" + std::to_string(free);
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, std::string>> environment;
        const char* names;  // what the line must say it tried
    };
    const Row rows[] = {
        {"no display at all", {}, "DISPLAY is not set"},
        {"a DISPLAY that is gone", {{"DISPLAY", goneX}}, goneX.c_str()},
        {"QT_QPA_PLATFORM=xcb and no DISPLAY", {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        {"a WAYLAND_DISPLAY that is gone and no DISPLAY",
         {{"WAYLAND_DISPLAY", "gone-compositor"}},
         "\"gone-compositor\""},
        {"QT_QPA_PLATFORM set but empty", {{"QT_QPA_PLATFORM", ""}}, "DISPLAY is not set"},
        {"a platform Qt has no plugin for", {{"QT_QPA_PLATFORM", "nonesuch"}}, "\"nonesuch\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
            environment.remove(QString::fromUtf8(name));
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const auto& [name, value] : row.environment) {
            environment.insert(QString::fromUtf8(name), QString::fromStdString(value));
        }
        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(QString::fromUtf8(kProgram), {});
        ASSERT_TRUE(start.waitForFinished(10000)) << "it did not end by itself";
        const std::string said = start.readAllStandardError().toStdString();
        EXPECT_EQ(QProcess::NormalExit, start.exitStatus()) << "it crashed or aborted: " << said;
        EXPECT_EQ(1, start.exitCode()) << said;
        EXPECT_NE(std::string::npos, said.find("swept-surface: no display")) << said;
        EXPECT_NE(std::string::npos, said.find(row.names))
            << "it does not say what it tried: " << said;
        EXPECT_NE(std::string::npos, said.find("xvfb-run"))
            << "it does not say what helps: " << said;
        EXPECT_EQ(std::string::npos, said.find("Reinstall")) << said;
        EXPECT_EQ(said.size() - 1, said.find('\n')) << "not one line: " << said;
    }
}

// Whether the screen (RGB32) shows a control point: a 3 x 3 block of pure red, which only a
// viewport draws (the curve may cross the dot, so every place is tried).
bool ShowsAControlPoint(const QImage& screen) {
    const auto red = [&](int x, int y) {
        return (reinterpret_cast<const QRgb*>(screen.constScanLine(y))[x] & 0xffffff) == 0xff0000;
    };
    for (int y = 1; y + 1 < screen.height(); ++y) {
        for (int x = 1; x + 1 < screen.width(); ++x) {
            if (!red(x, y)) {
                continue;
            }
            bool block = true;
            for (int dy = -1; dy <= 1 && block; ++dy) {
                for (int dx = -1; dx <= 1 && block; ++dx) {
                    block = red(x + dx, y + dy);
                }
            }
            if (block) {
                return true;
            }
        }
    }
    return false;
}

// Started as a desktop session starts it (only DISPLAY on X11, only WAYLAND_DISPLAY on Wayland,
// the platform Qt's own choice), it opens its window and ends within 2 s of Escape with status 0
// and nothing said, every time, on every display server the suite runs on. The window is seen
// on X11 through the server's window tree, on Wayland on the compositor's screen; Escape comes
// from the server's keyboard (on sway, a virtual one).
TEST(DesktopStartTest, OnTheScreenItOpensAsADesktopStartsItAndEndsWithEscapeEveryTime) {
    if (RegisteredRatio() != 1.0) {
        GTEST_SKIP() << "the program starts at the screen's own ratio: once per display server";
    }
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    XServerPointer pointer;
    const QStringList key = QProcess::splitCommand(qEnvironmentVariable("SWEEP_COMPOSITOR_KEY"));
    if (x11 ? !pointer.IsAvailable()
            : (key.isEmpty() || qEnvironmentVariableIsEmpty("SWEEP_SCREEN_GRAB"))) {
        GTEST_SKIP() << "needs the X server's test extension, or a compositor whose screen it can "
                        "read and whose keyboard it can type on";
    }
    QProcessEnvironment environment;
    const char* const passed[] = {x11 ? "DISPLAY" : "WAYLAND_DISPLAY",
                                  "XAUTHORITY",
                                  "PATH",
                                  "HOME",
                                  "LANG",
                                  "LIBGL_ALWAYS_SOFTWARE",
                                  "ASAN_OPTIONS",
                                  "UBSAN_OPTIONS",
                                  "LSAN_OPTIONS"};
    for (const char* name : passed) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            environment.insert(QString::fromUtf8(name), value);
        }
    }
    QTemporaryDir runtime;
    // A Wayland socket is named relative to the session's runtime folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       x11 ? runtime.path() : qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {  // as in the test above
        environment.insert(
            QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }

    const auto showsTheWindow = [&] {
        std::string error;
        const QImage screen = GrabTheCompositorsScreen(&error);
        return !screen.isNull() && ShowsAControlPoint(screen);
    };
    const int kRuns = 20;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        QProcess started;
        started.setProcessEnvironment(environment);
        started.start(QString::fromUtf8(kProgram), {});
        ASSERT_TRUE(started.waitForStarted(10000));
        XWindowPlace window;
        std::vector<XWindowPlace> viewports;
        const bool opened = QTest::qWaitFor(
            [&] {
                if (started.state() == QProcess::NotRunning) {
                    return false;
                }
                return x11 ? pointer.FindWindowOfProcess(started.processId(), &window,
                                                         &viewports) &&
                                 viewports.size() == 3
                           : showsTheWindow();
            },
            20000);
        std::string state;
        if (!opened) {
            if (started.state() == QProcess::NotRunning) {
                state = "the program ended with status " + std::to_string(started.exitCode());
            } else {
                state = "the program still runs; its threads:\n" + StacksOf(started.processId());
                started.kill();
                started.waitForFinished(5000);
            }
        }
        ASSERT_TRUE(opened) << "the window never opened (" << state
                            << "): " << started.readAllStandardError().toStdString();
        QElapsedTimer sinceKey;
        if (x11) {
            pointer.MoveTo(window.x + window.width / 2, window.y + window.height / 2);
            pointer.TypeKey(XK_Escape);
        } else {
            // The compositor gives the new window the keyboard once it has shown it, and the
            // window then draws itself as the active one: wait until the screen has settled
            // (unchanged for half a second), as a user looks before typing.
            QImage last;
            QElapsedTimer settled, waited;
            settled.start();
            waited.start();
            while (settled.elapsed() < 500 && waited.elapsed() < 10000) {
                std::string error;
                const QImage screen = GrabTheCompositorsScreen(&error);
                if (screen != last) {
                    last = screen;
                    settled.restart();
                }
                QTest::qWait(50);
            }
            QTest::qWait(200);
            ASSERT_EQ(0, QProcess::execute(key.first(), key.mid(1) << QStringLiteral("Escape")));
        }
        sinceKey.start();
        const bool ended = started.waitForFinished(10000);
        const qint64 took = sinceKey.elapsed();
        std::string stacks;
        if (!ended) {
            stacks = StacksOf(started.processId());
            started.kill();
            started.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running 10 s after Escape; its threads:\n"
                           << stacks << started.readAllStandardError().toStdString();
        EXPECT_LE(took, 2000) << "it ended " << took << " ms after Escape";
        const std::string said = started.readAllStandardError().toStdString();
        EXPECT_EQ(QProcess::NormalExit, started.exitStatus()) << said;
        EXPECT_EQ(0, started.exitCode()) << said;
        EXPECT_EQ(std::string::npos, said.find("swept-surface:")) << said;
        EXPECT_EQ(std::string::npos, said.find("viewport ")) << said;
        if (!x11) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !showsTheWindow(); }, 10000))
                << "the window stayed on the screen after the program ended";
        }
    }
}

}  // namespace
