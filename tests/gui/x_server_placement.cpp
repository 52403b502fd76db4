/*
 * Converts Qt's logical positions into the X server's screen pixels, then waits in Qt's event loop
 * until the server and Qt agree on where a window is or which buttons are down.
 */
#include "tests/gui/x_server_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "tests/gui/x_server_pointer.h"

::testing::AssertionResult IsPlacedOnTheXScreen(const ViewportWidget* viewport,
                                                const XServerPointer& pointer, ScreenPlace* place) {
    const double ratio = viewport->devicePixelRatio();
    const ClientRect client = viewport->ClientRectangle();
    const QRect screen = viewport->screen()->geometry();
    // The viewport is part of its top-level window's one native window: where the server has that
    // window, and the viewport's pixels in it as the window's paint rounds them.
    const QWidget* top = viewport->window();
    // At ratio 2 a window at logical (100, 50) has its origin at pixel (200, 100); DeviceOrigin is
    // then added without scaling.
    const QPoint topOrigin = top->mapToGlobal(QPoint(0, 0)) * ratio;
    place->origin = topOrigin + viewport->DeviceOrigin();
    place->screen = QRect(screen.topLeft() * ratio, screen.size() * ratio);
    // `place` is already filled in here, so the caller has it even when a check below fails.
    if (!place->screen.contains(QRect(place->origin, QSize(client.right, client.bottom)))) {
        return ::testing::AssertionFailure()
               << "the viewport is not wholly on the " << place->screen.width() << "x"
               << place->screen.height() << " screen";
    }
    // Compares the top-level window's origin, not the viewport's, because only that window is
    // native.
    if (!QTest::qWaitFor(
            [&] { return pointer.IsWindowAt(top->winId(), topOrigin.x(), topOrigin.y()); })) {
        return ::testing::AssertionFailure() << "the X server never put the viewport at "
                                             << place->origin.x() << ", " << place->origin.y();
    }
    return ::testing::AssertionSuccess();
}

bool WaitForButtons(Qt::MouseButtons buttons) {
    // The wait processes events, without which Qt's button state would not change.
    return QTest::qWaitFor([&] { return QGuiApplication::mouseButtons() == buttons; });
}
