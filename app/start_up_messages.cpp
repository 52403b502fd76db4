#include "app/start_up_messages.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A message Qt gave, kept whole so that it can be handed on later as Qt would have printed it.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

const char* g_program = "";
QtMessageHandler g_qtHandler = nullptr;
struct sigaction g_previousAbort;
std::mutex g_lock;  // the Wayland platform's event threads may log too
std::vector<HeldMessage> g_held;
// Whether the message Qt gave last was held back: an abort right after it is Qt's, for a
// platform warning that QT_FATAL_WARNINGS made fatal.
std::atomic<bool> g_lastWasHeld{false};
// The line for no display, kept ready for the abort handler, which must not allocate.
char g_noDisplayLine[4096];

// The text between the first pair of double quotes after `after` in `text`, if `text` begins
// with `after`.
bool QuotedAfter(const std::string& text, const std::string& after, std::string* quoted) {
    if (text.rfind(after, 0) != 0) {
        return false;
    }
    const size_t open = text.find('"', after.size());
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) {
        return false;
    }
    *quoted = text.substr(open + 1, close - open - 1);
    return true;
}

const char kXcbConnect[] = "could not connect to display";
const char kWaylandConnect[] = "Failed to create wl_display";

bool IsDisplayConnectFailure(const std::string& category, const std::string& text) {
    return (category == "qt.qpa.xcb" && text.rfind(kXcbConnect, 0) == 0) ||
           text.rfind(kWaylandConnect, 0) == 0;
}

// What Qt says about opening the display: its platform plugin's loading and the platforms'
// failures to connect. Debug messages are never held: only the user's logging rules switch them on.
bool IsHeld(QtMsgType type, const std::string& category, const std::string& text) {
    return type != QtDebugMsg &&
           (category == "qt.qpa.plugin" || IsDisplayConnectFailure(category, text));
}

// "X11 display ":1": could not connect" and the like, for each platform Qt tried, in its order
// and under the names Qt gave them, from what Qt reported:
//   qt.qpa.plugin: Could not find the Qt platform plugin "nosuch" in ""
//   qt.qpa.xcb: could not connect to display :1
//   Failed to create wl_display (No such file or directory)
//   qt.qpa.plugin: Could not load the Qt platform plugin "xcb" in "" even though it was found.
// A platform's own failure comes before Qt's line for its plugin; with QT_FATAL_WARNINGS it is
// the last thing Qt says. The texts are those of Qt 6.4 and 6.8 (qguiapplication.cpp's
// init_platform, qxcbconnection_basic.cpp, qwaylanddisplay.cpp); Qt 6.5 and later add, for any
// failure of the X11 plugin, a hint that libxcb-cursor0 is needed, which is held and, the display
// being the cause here, not repeated.
std::string PlatformsTried(const std::vector<HeldMessage>& said) {
    std::vector<std::string> tried;
    std::string pending;  // a platform's own failure, not yet followed by Qt's line for it
    for (const HeldMessage& message : said) {
        const std::string text = message.text.toStdString();
        std::string name;
        if (message.category == "qt.qpa.xcb" && text.rfind(kXcbConnect, 0) == 0) {
            const std::string display = text.substr(std::strlen(kXcbConnect));
            const size_t start = display.find_first_not_of(' ');
            pending = start == std::string::npos
                          ? "X11: DISPLAY is not set"
                          : "X11 display \"" + display.substr(start) + "\": could not connect";
        } else if (text.rfind(kWaylandConnect, 0) == 0) {
            const char* socket = std::getenv("WAYLAND_DISPLAY");
            const size_t open = text.find('(');
            const size_t close = text.rfind(')');
            pending =
                "Wayland display \"" +
                std::string(socket != nullptr && *socket != '\0' ? socket : "wayland-0") + "\": " +
                (open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1)
                                                           : std::string("could not connect"));
        } else if (QuotedAfter(text, "Could not find the Qt platform plugin", &name)) {
            if (!pending.empty()) {
                tried.push_back(pending);
                pending.clear();
            }
            tried.push_back("platform \"" + name + "\": not installed");
        } else if (QuotedAfter(text, "Could not load the Qt platform plugin", &name)) {
            tried.push_back(!pending.empty() ? pending
                                             : "platform \"" + name + "\": did not start");
            pending.clear();
        }
    }
    if (!pending.empty()) {
        tried.push_back(pending);
    }
    std::string joined;
    for (const std::string& platform : tried) {
        joined += (joined.empty() ? "" : "; then ") + platform;
    }
    return joined;
}

std::string NoDisplayLine(const std::vector<HeldMessage>& said) {
    const std::string tried = PlatformsTried(said);
    return std::string(g_program) + ": no display could be opened" +
           (tried.empty() ? "" : " (tried " + tried + ")") +
           "; start it in a desktop session, or under a virtual X server with 'xvfb-run -a " +
           g_program + "'\n";
}

void AbortDuringStartUp(int) {
    if (g_lastWasHeld) {
        // Qt made a platform warning fatal (QT_FATAL_WARNINGS): the start has failed.
        const ssize_t written = write(STDERR_FILENO, g_noDisplayLine, std::strlen(g_noDisplayLine));
        static_cast<void>(written);
        _exit(1);
    }
    sigaction(SIGABRT, &g_previousAbort, nullptr);
    raise(SIGABRT);
}

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    const std::string category = context.category != nullptr ? context.category : "";
    const std::string text = message.toStdString();
    if (type == QtFatalMsg &&
        text.find("no Qt platform plugin could be initialized") != std::string::npos) {
        std::string line;
        {
            const std::lock_guard<std::mutex> lock(g_lock);
            line = NoDisplayLine(g_held);
        }
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        std::exit(1);
    }
    if (!IsHeld(type, category, text)) {
        g_lastWasHeld = false;
        g_qtHandler(type, context, message);
        return;
    }
    const std::lock_guard<std::mutex> lock(g_lock);
    g_held.push_back({type, context.file != nullptr ? context.file : "", context.line,
                      context.function != nullptr ? context.function : "", category, message});
    std::snprintf(g_noDisplayLine, sizeof g_noDisplayLine, "%s", NoDisplayLine(g_held).c_str());
    g_lastWasHeld = true;
}

}  // namespace

StartUpMessages::StartUpMessages(const char* program) {
    g_program = program;
    std::snprintf(g_noDisplayLine, sizeof g_noDisplayLine, "%s", NoDisplayLine({}).c_str());
    struct sigaction abortAction = {};
    abortAction.sa_handler = AbortDuringStartUp;
    sigemptyset(&abortAction.sa_mask);
    sigaction(SIGABRT, &abortAction, &g_previousAbort);
    // Qt hands back its own default handler when none was installed.
    g_qtHandler = qInstallMessageHandler(StartUpMessageHandler);
}

StartUpMessages::~StartUpMessages() {
    Release();
}

void StartUpMessages::Release() {
    if (m_released) {
        return;
    }
    m_released = true;
    qInstallMessageHandler(g_qtHandler);
    sigaction(SIGABRT, &g_previousAbort, nullptr);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        held.swap(g_held);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(
            message.file.empty() ? nullptr : message.file.c_str(), message.line,
            message.function.empty() ? nullptr : message.function.c_str(),
            message.category.empty() ? nullptr : message.category.c_str());
        g_qtHandler(message.type, context, message.text);
    }
}
