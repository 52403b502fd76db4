#pragma once

class QWindow;

// On Qt 6.4's Wayland platform, waits before `window` goes (hidden, or destroyed) until the frame
// callback of its last commit has come in, at most a second; nothing elsewhere
// (frame_callbacks.cpp). Call while the window is still shown.
void LetTheLastFrameCallbackComeIn(QWindow* window);
