// The GUI tests run against real windows and real OpenGL contexts on the display server the
// platform names: the X server in DISPLAY (Xvfb in CI) with QT_QPA_PLATFORM=xcb, or the Wayland
// compositor in WAYLAND_DISPLAY (a headless Weston in CI) with QT_QPA_PLATFORM=wayland. Every
// frame ends with a glGetError check.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cstdio>
#include <cstdlib>
#include <string>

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
    QApplication application(argc, argv);
    KeepGraphicsDriverLoaded();
    COpenGLControl::SetErrorCheck(true);
    return RUN_ALL_TESTS();
}
