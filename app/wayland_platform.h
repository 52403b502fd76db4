#pragma once

// Whether the application runs on Qt's Wayland platform (as a Wayland client), where Qt's
// teardown and the heap behave differently from X11 (application_teardown.cpp, large_blocks.cpp).
bool IsWaylandPlatform();
