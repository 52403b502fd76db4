#include <X11/Xlib.h>
#include <unistd.h>

// A busy virtual X server may turn a connection away for a moment; wait for it rather than fail
// the test before it starts.
bool WaitForDisplay() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        usleep(100 * 1000);
    }
    return false;
}
