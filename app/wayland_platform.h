#pragma once

// Whether the application runs on Qt's Wayland platform (as a Wayland client), where Qt's
// teardown and the heap behave differently from X11 (application_teardown.cpp, large_blocks.cpp).
bool IsWaylandPlatform();

// Sends the compositor now what Qt's Wayland platform has queued for it: a frame just painted
// into the window, with its commit. Qt itself sends when its event loop next waits or wakes, so
// the three frames of a drag step would reach the compositor together, after the third. Does
// nothing on another platform.
void SendQueuedWaylandRequests();
