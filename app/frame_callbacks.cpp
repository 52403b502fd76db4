#include "app/frame_callbacks.h"

#include <qpa/qplatformwindow.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QVersionNumber>
#include <QWindow>

#include <chrono>
#include <thread>

#include "app/wayland_platform.h"

// What the wait before a window goes saw: QT_LOGGING_RULES=swept.frame.callbacks.debug=true.
Q_LOGGING_CATEGORY(lcFrameCallbacks, "swept.frame.callbacks", QtWarningMsg)

namespace {

// Qt 6.4's Wayland platform asks for a frame callback with every buffer a window attaches (its
// backing store's too) and takes the callbacks in on a thread of its own, whose listener destroys
// the callback and only then forgets it (QWaylandWindow::callbackListener), while hiding or
// destroying the window destroys the callback it still holds (QWaylandWindow::reset) on the main
// thread, with no lock shared between the two. A callback that arrives just as its window goes
// is destroyed twice, and libwayland aborts the process ("wl_proxy_unref: Assertion
// `proxy->refcount > 0' failed"), exit handlers and all: seen with Qt 6.4.2 on sway, a window
// closed just after its frames. Qt 6.5 destroys the callback under the window's frame lock on
// both sides.
bool FrameCallbackCanRaceTheWindowsEnd() {
    static const bool races = IsWaylandPlatform() && QLibraryInfo::version() < QVersionNumber(6, 5);
    return races;
}

// A compositor that has not answered in this time is stalled; the window goes all the same.
constexpr int kMostWaitMilliseconds = 1000;

// Sees the update the wait asked for and keeps it from the window: painting now would attach
// another buffer, with another callback.
class UpdateRequestTaken : public QObject {
public:
    bool taken = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) {
            return false;
        }
        taken = true;
        return true;
    }
};

}  // namespace

// An update asked for while a frame callback is awaited comes only once that callback is in
// (QWaylandWindow::requestUpdate, and doHandleFrameCallback, queued on the window's platform
// object once the listener has destroyed the callback and forgotten it); asked for with none
// awaited, it comes at once, queued on the same object. Only that object's queued calls run
// here, so nothing else of the program runs while its window goes.
void LetTheLastFrameCallbackComeIn(QWindow* window) {
    if (!FrameCallbackCanRaceTheWindowsEnd() || window == nullptr || !window->isExposed()) {
        return;
    }
    auto* platformWindow = dynamic_cast<QObject*>(window->handle());
    if (platformWindow == nullptr) {
        return;
    }
    UpdateRequestTaken update;
    window->installEventFilter(&update);
    window->requestUpdate();
    QElapsedTimer waited;
    waited.start();
    const QDeadlineTimer deadline(kMostWaitMilliseconds);
    while (!update.taken && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(platformWindow, QEvent::MetaCall);
        if (!update.taken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    window->removeEventFilter(&update);
    if (update.taken) {
        qCDebug(lcFrameCallbacks) << "the last frame callback came in after" << waited.elapsed()
                                  << "ms";
    } else {
        qCDebug(lcFrameCallbacks) << "no frame callback came in" << kMostWaitMilliseconds << "ms";
    }
}
