#include "app/wayland_platform.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>
#include <QGuiApplication>

bool IsWaylandPlatform() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// libwayland's queue is the one Qt's own flushes empty, under its lock: the requests go out in
// the order they were made, whichever thread sends them. A full socket or a lost connection is
// left to Qt, which meets it at its next flush.
void SendQueuedWaylandRequests() {
    if (!IsWaylandPlatform()) {
        return;
    }
    auto* display = static_cast<wl_display*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("wl_display"));
    if (display != nullptr) {
        wl_display_flush(display);
    }
}
