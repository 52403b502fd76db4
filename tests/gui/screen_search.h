#pragma once

// What the display server's screen shows: the X server's image of a window, or a compositor's
// whole screen read with its own tool and searched for each viewport's frame.
#include <gtest/gtest.h>

#include <QImage>
#include <QPointF>
#include <QWindow>

#include <map>
#include <string>

#include "app/main_dlg.h"

// Whether this run can read what the display server's screen shows: always on X11; on Wayland
// when the compositor's own tool for it is named in SWEEP_SCREEN_GRAB (the suite's compositors
// are; a desktop session by hand is not). Otherwise *why says what is missing.
bool CanReadTheScreen(std::string* why);
// The compositor's whole screen, read with SWEEP_SCREEN_GRAB; a null picture with the reason in
// *error when it cannot be read.
QImage GrabTheCompositorsScreen(std::string* error);

// The X display whose pointer the compositor takes for its own, where it runs nested in an X
// server and the run names it (the file SWEEP_COMPOSITOR_POINTER_DISPLAY_FILE holds it);
// empty otherwise. Its screen pixels are the compositor's.
QByteArray CompositorsPointerDisplay();

// Whether the compositor's screen shows `widget` as it paints itself (QWidget::grab), scaled as
// the compositor scales the window where it does; waits up to ten seconds.
::testing::AssertionResult CompositorsScreenShowsWidget(QWidget* widget);

// Runs a command of the compositor's for the window that has the focus, through the tool
// SWEEP_COMPOSITOR_COMMAND names (sway's: "resize set 600 px 300 px", "fullscreen enable").
::testing::AssertionResult RunCompositorCommand(const QString& command);

// How many of the screen's pixels show one logical pixel of the window: the compositor's output
// scale where it sets the ratio (SWEEP_OUTPUT_SCALE, which the copies on a scaled output get),
// else the window's device-pixel ratio (X11, and Qt's own scaling on an unscaled output). Where
// it differs from the device-pixel ratio (Qt draws at 2 for an output scaled by 1.5), the
// compositor resamples every frame on its way to the screen.
double ScreenPixelsPerLogicalPixel(const QWindow* window);

// One viewport as the screen shows it: the screen read back, the screen pixel of the viewport's
// top-left corner, and the screen pixels per framebuffer pixel.
struct ViewportOnScreen {
    QImage screen;
    QPoint origin;
    double scale = 1;
    QPointF ToScreen(QPointF framebufferPixel) const {
        return QPointF(origin) + framebufferPixel * scale;
    }
};
// Finds viewport `id` of `dlg` on the screen by the frame it rendered last (`rendered`): on X11
// the server's image of the viewport's window; on Wayland the compositor's screen searched for
// the frame, scaled first as the compositor scales it where the two ratios differ. Waits up to
// ten seconds for the screen to show it.
::testing::AssertionResult FindViewportOnTheScreen(const CMainDlg& dlg, int id,
                                                   const QImage& rendered, ViewportOnScreen* found);

// Whether the display server's screen shows every viewport of `dlg` with the picture `rendered`
// holds for it (the frame read back from its back buffer), within 2 levels per channel, each in
// its place in the window. On X11 the server's image of each viewport's window is compared; on
// Wayland the compositor's whole screen is read, each frame is searched for on it, and the
// places found must lie apart as the viewports do in the window. Where the compositor resamples
// the frames (an output scale the device-pixel ratio differs from, or a fractional ratio, whose
// buffers and places are rounded to whole pixels), each frame is scaled the same way first, its
// flat areas must match and every line of it must show unbroken: each pixel of it that stands out
// from its background has on the screen, within a pixel, one that stands out in the same colour by
// at least half as much. Waits up to ten seconds for the screen to catch up (a nested compositor
// can be slow to present); on failure the message names the file the last screen was saved to.
::testing::AssertionResult ScreenShowsTheFrames(const CMainDlg& dlg,
                                                const std::map<int, QImage>& rendered);
