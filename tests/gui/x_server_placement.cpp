/*
 * Converts a viewport's Qt position into X screen pixels, then polls the server until it agrees,
 * so that a test can aim the server's pointer at single pixels. WaitForButtons polls Qt in the
 * same way for the effect of a press or release.
 */
#include "tests/gui/x_server_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "tests/gui/x_server_pointer.h"

::testing::AssertionResult IsPlacedOnTheXScreen(const ViewportWindow* viewport,
                                                const XServerPointer& pointer, ScreenPlace* place) {
    const double ratio = viewport->devicePixelRatio();
    const ClientRect client = viewport->ClientRectangle();
    const QRect screen = viewport->screen()->geometry();
    // Qt's coordinates are scaled up to pixels: at a ratio of 1.5, a corner at (100, 40) becomes
    // (150, 60). Both fields are filled before either check, so they are set on failure too.
    place->origin = viewport->mapToGlobal(QPoint(0, 0)) * ratio;
    place->screen = QRect(screen.topLeft() * ratio, screen.size() * ratio);
    if (!place->screen.contains(QRect(place->origin, QSize(client.right, client.bottom)))) {
        return ::testing::AssertionFailure()
               << "the viewport is not wholly on the " << place->screen.width() << "x"
               << place->screen.height() << " screen";
    }
    if (!QTest::qWaitFor([&] {
            return pointer.IsWindowAt(viewport->winId(), place->origin.x(), place->origin.y());
        })) {
        return ::testing::AssertionFailure() << "the X server never put the viewport at "
                                             << place->origin.x() << ", " << place->origin.y();
    }
    return ::testing::AssertionSuccess();
}

bool WaitForButtons(Qt::MouseButtons buttons) {
    return QTest::qWaitFor([&] { return QGuiApplication::mouseButtons() == buttons; });
}
