#pragma once

// What the GUI tests share, by what it is for:
//   window_fixture.h       the real main window (MainWindowTest), a lone viewport, the record of
//                          contexts and frames, mouse moves through Qt's events
//   pictures.h             reading back a viewport's frame, and colours in a picture
//   x_server_placement.h   where a viewport lies for the X server's own pointer
//                          (x_server_pointer.h drives that pointer)
//   screen_search.h        what the display server's screen shows, X11 or a compositor's
#include "tests/gui/pictures.h"
#include "tests/gui/screen_search.h"
#include "tests/gui/window_fixture.h"
#include "tests/gui/x_server_placement.h"
