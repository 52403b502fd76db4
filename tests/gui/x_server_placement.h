#pragma once

// Where a viewport lies on the X server's screen, for tests that drive the server's own pointer
// (x_server_pointer.h).
#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include "viewport/viewport_widget.h"

class XServerPointer;

// Where a viewport lies on the X server's screen, in screen pixels: the top-left pixel of its
// framebuffer, and the screen. QT_SCALE_FACTOR scales about the screen's origin.
struct ScreenPlace {
    QPoint origin;
    QRect screen;
};
// Waits until the X server itself has the viewport where Qt put it (Qt reports a new position as
// soon as it asks for it, ahead of the server), and fails unless the viewport lies wholly on the
// screen, where the server's pointer can reach every pixel of it.
::testing::AssertionResult IsPlacedOnTheXScreen(const ViewportWidget* viewport,
                                                const XServerPointer& pointer, ScreenPlace* place);
// Whether Qt has seen exactly these mouse buttons held, within five seconds.
bool WaitForButtons(Qt::MouseButtons buttons);
