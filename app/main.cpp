#include <QApplication>

#include "app/application_teardown.h"
#include "app/large_blocks.h"
#include "app/main_app.h"
#include "app/start_up_messages.h"

int main(int argc, char* argv[]) {
    StartUpMessages startUp("swept-surface");
    ApplicationTeardown teardown("swept-surface");
    {
        QApplication application(argc, argv);
        startUp.Release();
        KeepLargeBlocksOffTheHeap();
        QApplication::setApplicationName(QStringLiteral("swept-surface"));
        QApplication::setApplicationDisplayName(QStringLiteral("main"));
        // Lets the desktop match the window to the installed entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("swept-surface"));
        theApp.InitInstance();
        // The window has closed and every viewport has released its context.
        teardown.Arm(0);
    }
    teardown.Disarm();
    return 0;
}
