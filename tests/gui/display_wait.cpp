#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// A busy display server may turn a connection away for a moment; wait for it rather than fail
// the test before it starts.

bool WaitForXDisplay() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        usleep(100 * 1000);
    }
    return false;
}

// The compositor listens on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY (wayland-0 when unset), or on an
// absolute path in WAYLAND_DISPLAY.
bool WaitForWaylandDisplay() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path = name != nullptr && *name != '\0' ? name : "wayland-0";
    if (path[0] != '/') {
        if (runtime == nullptr) {
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::strcpy(address.sun_path, path.c_str());
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected =
            fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) {
            close(fd);
        }
        if (connected) {
            return true;
        }
        usleep(100 * 1000);
    }
    return false;
}
