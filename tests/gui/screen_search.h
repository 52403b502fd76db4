#pragma once

// What the display server's screen shows: the X server's image of a window, or a compositor's
// whole screen read with its own tool and searched for each viewport's frame.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>

#include "app/main_dlg.h"

// Whether this run can read what the display server's screen shows: always on X11; on Wayland
// when the compositor's own tool for it is named in SWEEP_SCREEN_GRAB (the suite's compositors
// are; a desktop session by hand is not). Otherwise *why says what is missing.
bool CanReadTheScreen(std::string* why);
// Whether the display server's screen shows every viewport of `dlg` with the picture `rendered`
// holds for it (the frame read back from its back buffer), within 2 levels per channel, each in
// its place in the window. On X11 the server's image of each viewport's window is compared; on
// Wayland the compositor's whole screen is read, each frame is searched for on it, and the
// places found must lie apart as the viewports do in the window. Waits up to ten seconds for
// the screen to catch up (a nested compositor can be slow to present); on failure the message names
// the file the last screen was saved to.
// The compositor's whole screen, read with SWEEP_SCREEN_GRAB; a null picture with the reason in
// *error when it cannot be read.
QImage GrabTheCompositorsScreen(std::string* error);

::testing::AssertionResult ScreenShowsTheFrames(const CMainDlg& dlg,
                                                const std::map<int, QImage>& rendered);
