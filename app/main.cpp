#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/main_app.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The displays Qt tries at start-up, in its order: the platforms QT_QPA_PLATFORM names
// (";"-separated, each with optional ":options"), or else Wayland first where a Wayland display
// is named or the session is a Wayland one, then X11. `said` is what Qt said meanwhile, which
// tells a platform it has no plugin for.
std::string DisplaysTried(const std::string& said) {
    std::string platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        const bool wayland =
            !Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland";
        platforms = wayland ? "wayland;xcb" : "xcb";
    }
    std::string tried;
    size_t start = 0;
    while (start <= platforms.size()) {
        const size_t end = std::min(platforms.find(';', start), platforms.size());
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        std::string display;
        if (name.empty()) {
        } else if (said.find("platform plugin \"" + name + "\"") != std::string::npos &&
                   said.find("even though it was found") == std::string::npos) {
            display = "platform \"" + name + "\", which is not installed";
        } else if (name == "xcb") {
            const std::string x = Environment("DISPLAY");
            display = x.empty() ? "X11, but DISPLAY is not set" : "X11 display \"" + x + "\"";
        } else if (name.rfind("wayland", 0) == 0) {
            const std::string socket = Environment("WAYLAND_DISPLAY");
            display = "Wayland display \"" + (socket.empty() ? "wayland-0" : socket) + "\"";
        } else {
            display = "platform \"" + name + "\"";
        }
        if (!display.empty()) {
            tried += (tried.empty() ? "" : "; then ") + display;
        }
        start = end + 1;
    }
    return tried;
}

// Until the application object stands, Qt's messages are held back: when the platform cannot be
// opened, Qt ends with a fatal message (and an abort, and advice to reinstall that does not
// apply), preceded by warnings for each platform it tried. The user gets one line of the
// program's own instead, and status 1. When start-up succeeds, the held messages go out as Qt
// would have written them.
QtMessageHandler g_qtHandler = nullptr;
std::mutex g_heldLock;  // the Wayland platform's event thread may log too
std::string g_heldMessages;

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type != QtFatalMsg) {
        const std::lock_guard<std::mutex> lock(g_heldLock);
        g_heldMessages += qFormatLogMessage(type, context, message).toStdString() + "\n";
        return;
    }
    std::string said;
    {
        const std::lock_guard<std::mutex> lock(g_heldLock);
        said = g_heldMessages;
    }
    std::fprintf(stderr,
                 "swept-surface: no display could be opened (tried: %s); start it in a desktop "
                 "session, or under a virtual X server with 'xvfb-run -a swept-surface'\n",
                 DisplaysTried(said).c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    g_qtHandler = qInstallMessageHandler(StartUpMessageHandler);
    {
        QApplication application(argc, argv);
        qInstallMessageHandler(g_qtHandler);
        {
            const std::lock_guard<std::mutex> lock(g_heldLock);
            std::fputs(g_heldMessages.c_str(), stderr);
        }
        QApplication::setApplicationName(QStringLiteral("swept-surface"));
        QApplication::setApplicationDisplayName(QStringLiteral("main"));
        // Lets the desktop match the window to the installed entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("swept-surface"));
        theApp.InitInstance();
        // The window has closed and every viewport has released its context: the program is
        // done, and ends here rather than through the application object's destructor. On
        // Wayland that destructor waits for Qt's Wayland event thread, which can itself wait for
        // ever in wl_display_read_events for a read the main thread prepared (seen with KWin:
        // the process lingered after its window had gone). Nothing the program holds needs
        // more than the system's own clean-up.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}
