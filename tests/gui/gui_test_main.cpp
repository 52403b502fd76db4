// The GUI tests run against real windows and real OpenGL contexts on the X server in DISPLAY
// (Xvfb in CI). Every frame ends with a glGetError check.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "viewport/opengl_control.h"

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    QApplication application(argc, argv);
    COpenGLControl::SetErrorCheck(true);
    return RUN_ALL_TESTS();
}
