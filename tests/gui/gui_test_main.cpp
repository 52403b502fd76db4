// The GUI tests run against real windows and real OpenGL contexts on the display server the
// platform names: the X server in DISPLAY (Xvfb in CI) with QT_QPA_PLATFORM=xcb, or the Wayland
// compositor in WAYLAND_DISPLAY (a headless Weston in CI) with QT_QPA_PLATFORM=wayland. Every
// frame ends with a glGetError check.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/application_teardown.h"
#include "viewport/opengl_control.h"

// Defined apart (display_wait.cpp), since Xlib's macros clash with Qt's and GoogleTest's names.
bool WaitForXDisplay();
bool WaitForWaylandDisplay();

namespace {

int PinDriver(struct dl_phdr_info* info, size_t, void*) {
    const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (name.find("_dri.so") != std::string::npos) {
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

// Mesa unloads its driver when the last context goes, and the driver's own allocations then
// outlive the code that owns them: LeakSanitizer would report them with no stack that names the
// driver. Loading it once here and keeping it resident until the process ends leaves them
// attributed to it.
void KeepGraphicsDriverLoaded() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (context.create() && context.makeCurrent(&surface)) {
        dl_iterate_phdr(PinDriver, nullptr);
        context.doneCurrent();
    }
}

// A hang explains itself: a test that runs past its time, or a process whose tests have ended but
// which does not end itself, prints the stack of every thread (through gdb) and exits with
// status 1, before CTest's timeout would kill it silently.
//   SWEEP_TEST_HANG_SECONDS   the time one test may take (default 240; CTest allows 300)
//   SWEEP_TEST_EXIT_SECONDS   the time the process may take to end after its tests (default 10)
class HangWatch : public ::testing::EmptyTestEventListener {
public:
    static int Seconds(const char* variable, int otherwise) {
        const char* value = std::getenv(variable);
        return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : otherwise;
    }

    HangWatch() {
        // gdb, a child of this process, may read it even where ptrace is kept to ancestors.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        // The watching thread outlives this listener, which GoogleTest deletes as the process
        // ends: it reads only the state, which is never freed.
        State* state = m_state;
        std::thread([state] { Watch(*state); }).detach();
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        Arm(std::string(test.test_suite_name()) + "." + test.name(),
            Seconds("SWEEP_TEST_HANG_SECONDS", 240));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_state->deadline = 0; }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        Arm("ending the process after its tests", Seconds("SWEEP_TEST_EXIT_SECONDS", 10));
    }

private:
    struct State {
        std::atomic<int64_t> deadline{0};
        std::atomic<int> seconds{0};
        char what[512] = {};
    };

    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Arm(const std::string& what, int seconds) {
        m_state->deadline = 0;
        std::snprintf(m_state->what, sizeof m_state->what, "%s", what.c_str());
        m_state->seconds = seconds;
        m_state->deadline = Now() + seconds * 1000;
    }
    static void Watch(const State& state) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int64_t deadline = state.deadline;
            if (deadline != 0 && Now() > deadline) {
                std::fprintf(stderr, "gui_tests: hung: %s took more than %d s; every thread:\n",
                             state.what, state.seconds.load());
                std::fflush(stderr);
                const std::string command =
                    "gdb -p " + std::to_string(getpid()) +
                    " -batch -nx -ex 'thread apply all bt' 1>&2 </dev/null 2>&1 ||"
                    " echo 'gui_tests: gdb could not read the stacks' >&2";
                if (std::system(command.c_str()) != 0) {
                    std::fprintf(stderr, "gui_tests: gdb failed\n");
                }
                std::fflush(stderr);
                _exit(1);
            }
        }
    }

    static State* const m_state;
};

HangWatch::State* const HangWatch::m_state = new HangWatch::State;

}  // namespace

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool wayland = platform != nullptr && std::string(platform).rfind("wayland", 0) == 0;
    if (wayland && !WaitForWaylandDisplay()) {
        std::fprintf(
            stderr,
            "gui_tests: cannot connect to the Wayland compositor '%s' in '%s' (scripts/test "
            "starts a headless Weston)\n",
            std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY")
                                                      : "wayland-0",
            std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "");
        return 1;
    }
    if (!wayland && !WaitForXDisplay()) {
        std::fprintf(stderr, "gui_tests: cannot connect to the X display '%s'\n",
                     std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
        return 1;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
    // The process ends as the program does (app/main.cpp): through the normal exit, with the
    // application object's teardown watched where Qt's can wait for ever.
    ApplicationTeardown teardown("gui_tests");
    int result = 0;
    {
        QApplication application(argc, argv);
        KeepGraphicsDriverLoaded();
        COpenGLControl::SetErrorCheck(true);
        result = RUN_ALL_TESTS();
        // A check of the watch itself (tests/gui/hang_at_exit_check.sh): a teardown that never
        // ends.
        if (std::getenv("SWEEP_TEST_PLANT_EXIT_HANG") != nullptr) {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        teardown.Arm(result);
    }
    teardown.Disarm();
    return result;
}
