#include "app/wayland_platform.h"

#include <QGuiApplication>

bool IsWaylandPlatform() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
