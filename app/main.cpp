#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/main_app.h"

int main(int argc, char* argv[]) {
    // Say plainly what is missing instead of the toolkit's own abort message.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform == nullptr || *platform == '\0') && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fprintf(stderr,
                     "swept-surface: no display: set DISPLAY, or run it under a virtual X "
                     "server with 'xvfb-run -a swept-surface'\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("swept-surface"));
    QApplication::setApplicationDisplayName(QStringLiteral("main"));
    // Lets the desktop match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("swept-surface"));
    theApp.InitInstance();
    return 0;
}
