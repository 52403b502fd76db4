#pragma once

#include <cstdint>

#include "viewport/client_types.h"

// What a viewport's widget tells the control bound to it: paint now, the framebuffer
// changed size, the window is going away, and the mouse messages, each in client coordinates.
// COpenGLControl is the one implementation; the window knows the control only through this.
class ViewportMessages {
public:
    // Runs one frame, start to end, before it returns.
    virtual void DrawItem() = 0;
    // The framebuffer is now width x height pixels (a resize, or a new device-pixel ratio).
    virtual void OnSize(int32_t width, int32_t height) = 0;
    // The widget still exists, so the context can still be made current; it is
    // destroyed right after. Sent once.
    virtual void OnDestroy() = 0;
    virtual void OnLButtonDown(uint32_t flags, ClientPoint point) = 0;
    virtual void OnLButtonUp(uint32_t flags, ClientPoint point) = 0;
    virtual void OnRButtonDown(uint32_t flags, ClientPoint point) = 0;
    virtual void OnRButtonUp(uint32_t flags, ClientPoint point) = 0;
    virtual void OnMouseMove(uint32_t flags, ClientPoint point) = 0;
    virtual const ClientRect& GetClientRectangle() const = 0;

protected:
    ~ViewportMessages() = default;
};
