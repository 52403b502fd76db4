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

#include <cstring>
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

// What the X server shows of a place in the program's window (its one native window, `place.id`).
QImage Shown(const XWindowPlace& place) {
    const QImage window =
        QGuiApplication::primaryScreen()->grabWindow(place.id).toImage().convertToFormat(
            QImage::Format_RGB32);
    return window.copy(
        QRect(place.x - place.windowX, place.y - place.windowY, place.width, place.height));
}

// Where the three viewports lie in the program's window on the X server: the dialog's layout,
// laid out here as the program lays it out (the same fonts and scale), in the server's pixels.
std::vector<XWindowPlace> ViewportsIn(const XWindowPlace& window) {
    const CMainDlg layout;
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    std::vector<XWindowPlace> places;
    for (int id : {CMainDlg::IDC_VIEWPORT1, CMainDlg::IDC_VIEWPORT2, CMainDlg::IDC_VIEWPORT3}) {
        const QRect r = layout.GetViewport(id)->geometry();
        XWindowPlace place;
        place.id = window.id;
        place.windowX = window.x;
        place.windowY = window.y;
        place.x = window.x + qRound(r.x() * ratio);
        place.y = window.y + qRound(r.y() * ratio);
        place.width = qRound(r.width() * ratio);
        place.height = qRound(r.height() * ratio);
        places.push_back(place);
    }
    return places;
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
    std::vector<XWindowPlace> children;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pointer.FindWindowOfProcess(program.processId(), &window, &children); },
        20000))
        << "the program's window never appeared";
    EXPECT_TRUE(children.empty()) << "the window has " << children.size()
                                  << " native child windows: it should be the one native window";
    const std::vector<XWindowPlace> viewports = ViewportsIn(window);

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
        // The first change may be an early step of the drag: the next gesture starts from what
        // the screen shows once the program has drawn them all (unchanged for 300 ms).
        QElapsedTimer settled, waited;
        settled.start();
        waited.start();
        while (settled.elapsed() < 300 && waited.elapsed() < 5000) {
            QTest::qWait(50);
            for (size_t i = 0; i < 3; ++i) {
                const QImage now = Shown(viewports[i]);
                if (now != after[i]) {
                    after[i] = now;
                    settled.restart();
                }
            }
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

// Every way a start can find no display it can open: Qt's platforms and displays given by the
// environment and by Qt's own arguments, under Qt's case rules. Each ends with status 1 and one
// line of the program's own naming what Qt tried and why each failed, never with an abort or
// advice to reinstall; Qt's own diagnostics, where the user asked for them, come too.
TEST_F(ShippedProgramTest,
       EveryStartWithoutADisplayItCanOpenSaysWhatQtTriedInOneLineAndExitsWithOne) {
    // X display numbers and a Wayland socket that nothing serves.
    for (const char* socket : {"/tmp/.X11-unix/X4093", "/tmp/.X11-unix/X4094"}) {
        ASSERT_FALSE(QFile::exists(QString::fromUtf8(socket))) << socket << " is served";
    }
    QTemporaryDir runtime;
    const std::string help =
        "; start it in a desktop session, or under a virtual X server with 'xvfb-run -a "
        "swept-surface'\n";
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> environment;
        QStringList arguments;
        std::string line;    // the program's line, which ends what it says
        const char* qtSays;  // what else must be said, or null for nothing else
    };
    const Row rows[] = {
        {"no display at all",
         {},
         {},
         "swept-surface: no display could be opened (tried X11: DISPLAY is not set)",
         nullptr},
        {"a DISPLAY that is gone",
         {{"DISPLAY", ":4093"}},
         {},
         "swept-surface: no display could be opened (tried X11 display \":4093\": could not "
         "connect)",
         nullptr},
        {"QT_QPA_PLATFORM=xcb and no DISPLAY",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {},
         "swept-surface: no display could be opened (tried X11: DISPLAY is not set)",
         nullptr},
        {"QT_QPA_PLATFORM set but empty",
         {{"QT_QPA_PLATFORM", ""}},
         {},
         "swept-surface: no display could be opened (tried X11: DISPLAY is not set)",
         nullptr},
        {"a WAYLAND_DISPLAY that is gone and no DISPLAY",
         {{"WAYLAND_DISPLAY", "gone-compositor"}},
         {},
         "swept-surface: no display could be opened (tried Wayland display \"gone-compositor\": "
         "No such file or directory; then X11: DISPLAY is not set)",
         nullptr},
        {"a platform Qt has no plugin for",
         {{"QT_QPA_PLATFORM", "nonesuch"}},
         {},
         "swept-surface: no display could be opened (tried platform \"nonesuch\": not installed)",
         nullptr},
        {"a platform Qt has no plugin for, then X11 with no DISPLAY",
         {{"QT_QPA_PLATFORM", "nosuch;xcb"}},
         {},
         "swept-surface: no display could be opened (tried platform \"nosuch\": not installed; "
         "then X11: DISPLAY is not set)",
         nullptr},
        {"QT_QPA_PLATFORM in capitals (Qt lowers its case)",
         {{"QT_QPA_PLATFORM", "XCB"}, {"DISPLAY", ":4093"}},
         {},
         "swept-surface: no display could be opened (tried X11 display \":4093\": could not "
         "connect)",
         nullptr},
        {"Qt's -platform argument over a DISPLAY",
         {{"DISPLAY", ":4093"}},
         {QStringLiteral("-platform"), QStringLiteral("wayland")},
         "swept-surface: no display could be opened (tried Wayland display \"wayland-0\": No "
         "such file or directory)",
         nullptr},
        {"Qt's -display argument over DISPLAY",
         {{"DISPLAY", ":4094"}},
         {QStringLiteral("-display"), QStringLiteral(":4093")},
         "swept-surface: no display could be opened (tried X11 display \":4093\": could not "
         "connect)",
         nullptr},
        {"QT_FATAL_WARNINGS=1 (Qt aborts at its first warning)",
         {{"QT_FATAL_WARNINGS", "1"}, {"DISPLAY", ":4093"}},
         {},
         "swept-surface: no display could be opened (tried X11 display \":4093\": could not "
         "connect)",
         nullptr},
        {"QT_FATAL_WARNINGS=1 with a platform Qt has no plugin for first",
         {{"QT_FATAL_WARNINGS", "1"}, {"QT_QPA_PLATFORM", "nosuch;xcb"}},
         {},
         "swept-surface: no display could be opened (tried platform \"nosuch\": not installed)",
         nullptr},
        {"Qt's plugin debugging (QT_DEBUG_PLUGINS=1)",
         {{"QT_DEBUG_PLUGINS", "1"}, {"DISPLAY", ":4093"}},
         {},
         "swept-surface: no display could be opened (tried X11 display \":4093\": could not "
         "connect)",
         "qt.core.plugin.factoryloader: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
              "QT_LOGGING_RULES", "QT_DEBUG_PLUGINS", "QT_FATAL_WARNINGS", "LC_ALL", "LC_CTYPE"}) {
            environment.remove(QString::fromUtf8(name));
        }
        // Qt 6.8 warns of a locale that is not UTF-8, a warning QT_FATAL_WARNINGS makes fatal.
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        for (const auto& [name, value] : row.environment) {
            environment.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        }
        QProcess start;
        start.setProcessEnvironment(environment);
        start.start(QString::fromUtf8(kProgram), row.arguments);
        ASSERT_TRUE(start.waitForFinished(10000)) << "it did not end by itself";
        const std::string said = start.readAllStandardError().toStdString();
        EXPECT_EQ(QProcess::NormalExit, start.exitStatus()) << "it crashed or aborted: " << said;
        EXPECT_EQ(1, start.exitCode()) << said;
        const std::string line = row.line + help;
        if (row.qtSays == nullptr) {
            EXPECT_EQ(line, said);
        } else {
            // Qt's messages, as Qt prints them, around the program's one line.
            EXPECT_NE(std::string::npos, said.find(row.qtSays)) << said;
            EXPECT_NE(std::string::npos, said.find("\n" + line)) << said;
            EXPECT_EQ(said.find("swept-surface:"), said.rfind("swept-surface:")) << said;
        }
        EXPECT_EQ(std::string::npos, said.find("Reinstall")) << said;
    }
}

// Started with Qt's diagnostics switched on, or with a platform Qt has no plugin for before the
// X11 display it opens, the program runs as usual and standard error shows what Qt said, as Qt
// prints it; Escape still ends it with status 0.
TEST_F(ShippedProgramTest, ThroughTheXServerAStartThatSucceedsShowsQtsOwnDiagnostics) {
    XServerPointer pointer;
    if (!pointer.IsAvailable() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X server with the test extension, and the xcb platform";
    }
    QTemporaryDir runtime;
    struct Row {
        const char* name;
        const char* variable;
        const char* value;
        const char* qtSays;
    };
    const Row rows[] = {
        {"plugin debugging", "QT_DEBUG_PLUGINS", "1", "qt.core.plugin.factoryloader: "},
        {"a logging rule for the X11 platform", "QT_LOGGING_RULES", "qt.qpa.xcb.debug=true",
         "qt.qpa.xcb: "},
        {"a platform with no plugin before X11", "QT_QPA_PLATFORM", "nosuch;xcb",
         "qt.qpa.plugin: Could not find the Qt platform plugin \"nosuch\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QString::fromUtf8(row.variable), QString::fromUtf8(row.value));
        if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {  // as in the first test
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":detect_leaks=0"));
        }
        QProcess started;
        started.setProcessEnvironment(environment);
        started.start(QString::fromUtf8(kProgram), {});
        ASSERT_TRUE(started.waitForStarted(10000));
        XWindowPlace window;
        std::vector<XWindowPlace> children;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pointer.FindWindowOfProcess(started.processId(), &window, &children); },
            20000))
            << "the window never opened: " << started.readAllStandardError().toStdString();
        QTest::qWait(300);
        pointer.MoveTo(window.x + window.width / 2, window.y + window.height / 2);
        pointer.TypeKey(XK_Escape);
        ASSERT_TRUE(started.waitForFinished(10000)) << "Escape did not end the program";
        const std::string said = started.readAllStandardError().toStdString();
        EXPECT_EQ(QProcess::NormalExit, started.exitStatus()) << said;
        EXPECT_EQ(0, started.exitCode()) << said;
        EXPECT_NE(std::string::npos, said.find(row.qtSays)) << said.substr(0, 4000);
        EXPECT_EQ(std::string::npos, said.find("swept-surface:")) << said.substr(0, 4000);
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

// The record a library preloaded into the program writes from its exit handlers
// (exit_record.cpp): whole, or what is wrong with it.
std::string RecordProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "no record: the exit handlers did not run";
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // 10,000 lines, "end of record" and the empty piece after the last newline.
    if (lines.size() != 10002 || lines[10000] != "end of record") {
        return "the record was cut short at " + std::to_string(lines.size() - 1) + " lines";
    }
    return "";
}

// The program started as a desktop session starts it (only DISPLAY on X11, only WAYLAND_DISPLAY
// on Wayland, the platform Qt's own choice), with a library preloaded that writes a record from
// its exit handlers as the tools users attach do. The window is seen on X11 through the server's
// window tree, on Wayland on the compositor's screen; Escape comes from the server's keyboard (on
// sway, a virtual one).
class DesktopStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (RegisteredRatio() != 1.0) {
            GTEST_SKIP() << "the program starts at the screen's own ratio: once per display server";
        }
        m_x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        m_key = QProcess::splitCommand(qEnvironmentVariable("SWEEP_COMPOSITOR_KEY"));
        if (m_x11 ? !m_pointer.IsAvailable()
                  : (m_key.isEmpty() || qEnvironmentVariableIsEmpty("SWEEP_SCREEN_GRAB"))) {
            GTEST_SKIP() << "needs the X server's test extension, or a compositor whose screen it "
                            "can read and whose keyboard it can type on";
        }
        const char* const passed[] = {m_x11 ? "DISPLAY" : "WAYLAND_DISPLAY",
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
                m_environment.insert(QString::fromUtf8(name), value);
            }
        }
        // A Wayland socket is named relative to the session's runtime folder.
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                             m_x11 ? m_runtime.path() : qEnvironmentVariable("XDG_RUNTIME_DIR"));
        m_environment.insert(QStringLiteral("LD_PRELOAD"),
                             QStringLiteral(SWEEP_EXIT_RECORD_LIBRARY));
        if (m_environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
            // The leak check as in the first test above; and the preloaded library comes before
            // the sanitizer's runtime, which that runtime accepts only when told.
            m_environment.insert(QStringLiteral("ASAN_OPTIONS"),
                                 m_environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                     QStringLiteral(":detect_leaks=0:verify_asan_link_order=0"));
        }
    }

    bool ShowsTheWindow() const {
        std::string error;
        const QImage screen = GrabTheCompositorsScreen(&error);
        return !screen.isNull() && ShowsAControlPoint(screen);
    }

    // Starts the program with `environment` added and waits until its window is on the screen
    // (a fatal failure if it never is).
    void StartAndWaitForTheWindow(QProcess& started, const QProcessEnvironment& environment) {
        QProcessEnvironment all = m_environment;
        for (const QString& name : environment.keys()) {
            all.insert(name, environment.value(name));
        }
        started.setProcessEnvironment(all);
        started.start(QString::fromUtf8(kProgram), {});
        ASSERT_TRUE(started.waitForStarted(10000));
        const bool opened = QTest::qWaitFor(
            [&] {
                if (started.state() == QProcess::NotRunning) {
                    return false;
                }
                return m_x11 ? m_pointer.FindWindowOfProcess(started.processId(), &m_window,
                                                             &m_children)
                             : ShowsTheWindow();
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
    }

    void TypeEscape() {
        if (m_x11) {
            m_pointer.MoveTo(m_window.x + m_window.width / 2, m_window.y + m_window.height / 2);
            m_pointer.TypeKey(XK_Escape);
            return;
        }
        // The compositor gives the new window the keyboard once it has shown it, and the window
        // then draws itself as the active one: wait until the screen has settled (unchanged for
        // half a second), as a user looks before typing.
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
        ASSERT_EQ(0, QProcess::execute(m_key.first(), m_key.mid(1) << QStringLiteral("Escape")));
    }

    // Waits up to 10 s for the program to end; false (with its threads printed) if it did not.
    static bool Ended(QProcess& started, std::string* stacks) {
        // waitForFinished is false for a process that has already ended.
        if (started.state() == QProcess::NotRunning || started.waitForFinished(10000)) {
            return true;
        }
        *stacks = StacksOf(started.processId());
        started.kill();
        started.waitForFinished(5000);
        return false;
    }

    bool m_x11 = false;
    QStringList m_key;
    XServerPointer m_pointer;
    QTemporaryDir m_runtime;
    QTemporaryDir m_records;
    QProcessEnvironment m_environment;
    XWindowPlace m_window;
    std::vector<XWindowPlace> m_children;
};

// The line the program says when the watch over Qt's Wayland teardown ends it
// (app/application_teardown.cpp).
const char kTeardownWatchLine[] =
    "swept-surface: Qt's Wayland platform did not finish closing within 2 s; ending without it\n";

// It opens its window and ends within 2 s of Escape through the normal exit: status 0, nothing
// said, and the exit handlers' record whole, every time, on every display server the suite runs
// on. Qt's Wayland teardown now and then waits for ever (app/application_teardown.cpp); should
// the watch over it end a run, the run says so and may take the watch's time.
TEST_F(DesktopStartTest, OnTheScreenItOpensAsADesktopStartsItAndEndsWithEscapeEveryTime) {
    const int kRuns = 20;
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const QString record = m_records.filePath(QStringLiteral("run-%1").arg(run));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SWEEP_EXIT_RECORD"), record);
        QProcess started;
        StartAndWaitForTheWindow(started, environment);
        ASSERT_FALSE(HasFatalFailure());
        TypeEscape();
        ASSERT_FALSE(HasFatalFailure());
        QElapsedTimer sinceKey;
        sinceKey.start();
        // Still running 1.5 s after Escape: a hung teardown on its way to the watch's line,
        // whose stacks are the evidence of where Qt waits (printed, not failed on).
        std::string hung;
        if (started.state() != QProcess::NotRunning && !started.waitForFinished(1500)) {
            hung = StacksOf(started.processId());
        }
        std::string stacks;
        const bool ended = Ended(started, &stacks);
        const qint64 took = sinceKey.elapsed();
        ASSERT_TRUE(ended) << "still running 10 s after Escape; its threads:\n"
                           << stacks << started.readAllStandardError().toStdString();
        const std::string said = started.readAllStandardError().toStdString();
        const bool watched = !m_x11 && said.find(kTeardownWatchLine) != std::string::npos;
        if (watched) {
            std::printf(
                "run %d: Qt's Wayland teardown hung and the watch ended it; its threads "
                "then:\n%s\n",
                run, hung.c_str());
        }
        // Reading the stacks stops the process for a while.
        EXPECT_LE(took, watched ? 4000 + (hung.empty() ? 0 : 30000) : 2000)
            << "it ended " << took << " ms after Escape";
        EXPECT_EQ(QProcess::NormalExit, started.exitStatus()) << said;
        EXPECT_EQ(0, started.exitCode()) << said;
        if (!watched) {
            EXPECT_EQ(std::string::npos, said.find("swept-surface:")) << said;
        }
        EXPECT_EQ(std::string::npos, said.find("viewport ")) << said;
        EXPECT_EQ("", RecordProblem(record));
        if (!m_x11) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ShowsTheWindow(); }, 10000))
                << "the window stayed on the screen after the program ended";
        }
    }
}

// On Wayland, a teardown of Qt's that never ends (planted: the connection's last call never
// returns) is given up after the watch's time: one line, status 0, and the exit handlers' record
// whole, since they still run.
TEST_F(DesktopStartTest, OnTheScreenAHungWaylandTeardownEndsInTheWatchsTimeWithTheExitHandlersRun) {
    if (m_x11) {
        GTEST_SKIP() << "the watch is armed on Wayland alone, where Qt's teardown can hang";
    }
    const QString record = m_records.filePath(QStringLiteral("hung"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SWEEP_EXIT_RECORD"), record);
    environment.insert(QStringLiteral("SWEEP_PLANT_TEARDOWN_HANG"), QStringLiteral("1"));
    QProcess started;
    StartAndWaitForTheWindow(started, environment);
    ASSERT_FALSE(HasFatalFailure());
    TypeEscape();
    ASSERT_FALSE(HasFatalFailure());
    QElapsedTimer sinceKey;
    sinceKey.start();
    std::string stacks;
    const bool ended = Ended(started, &stacks);
    const qint64 took = sinceKey.elapsed();
    ASSERT_TRUE(ended) << "the hung teardown was not ended; its threads:\n" << stacks;
    const std::string said = started.readAllStandardError().toStdString();
    // Counted from when the key command returned, a little after the program had the key.
    EXPECT_GE(took, 1500) << "it ended well before the watch's time: was the hang planted?";
    EXPECT_LE(took, 4000) << "it ended " << took << " ms after Escape";
    EXPECT_EQ(QProcess::NormalExit, started.exitStatus()) << said;
    EXPECT_EQ(0, started.exitCode()) << said;
    // Qt may have said something of its own while closing (Qt 6.8 on mutter does).
    EXPECT_EQ(said.size() - std::strlen(kTeardownWatchLine), said.find(kTeardownWatchLine))
        << "the watch's line is not the last thing said: " << said;
    EXPECT_EQ(said.find("swept-surface:"), said.rfind("swept-surface:")) << said;
    EXPECT_EQ("", RecordProblem(record));
}

}  // namespace
