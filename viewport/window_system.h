#pragma once

// The thin layer between the viewports and the window system. Editors and views reach the window
// system only through these types and calls, and OpenGL directly; no toolkit type appears here.
//
// Coordinates are client coordinates in framebuffer pixels: origin at the top-left corner of the
// viewport, y growing downwards. On a screen with a device-pixel ratio r a logical position p is
// p * r, and a client rectangle is the framebuffer size.

#include <cstdint>
#include <functional>
#include <string>

class ViewportWindow;  // a viewport's native child window (viewport_window.h)
class RenderContext;   // an OpenGL context, owned through CreateRenderContext/DeleteRenderContext

struct ClientPoint {
    int32_t x;
    int32_t y;
};

// right and bottom are the width and height, since left and top are always 0 for a client area.
struct ClientRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The key-state flags that come with every mouse message.
namespace MouseFlag {
constexpr uint32_t LeftButton = 0x1;
constexpr uint32_t RightButton = 0x2;
constexpr uint32_t Shift = 0x4;
constexpr uint32_t Control = 0x8;
constexpr uint32_t MiddleButton = 0x10;
}  // namespace MouseFlag

// The client-area drawing surface of a viewport window: choosing its pixel format (double-
// buffered RGBA with depth) happens on construction. Handle() is null when the window has no
// native surface.
class ClientDC {
public:
    explicit ClientDC(ViewportWindow* window);
    ViewportWindow* Handle() const { return m_handle; }

private:
    ViewportWindow* m_handle;
};

// A compatibility-profile context for the surface, or null with the reason in *error.
RenderContext* CreateRenderContext(ViewportWindow* surface, std::string* error);
void DeleteRenderContext(RenderContext* context);
// False when the surface or context is missing or the platform refuses.
bool MakeCurrent(ViewportWindow* surface, RenderContext* context);
void MakeNoneCurrent();
bool IsAnyContextCurrent();
// Presents the finished back buffer; does nothing for a window not (yet) on screen.
void SwapBuffers(ViewportWindow* surface);

ClientRect GetClientRect(const ViewportWindow* window);
// Asks for a later repaint of this window alone; several requests before it runs make one paint.
void InvalidateWindow(ViewportWindow* window);

// The application's main window: SendMainWindowPaint runs its paint handler now and returns when
// it is done.
void SetMainWindowPaintHandler(std::function<void()> paint);
void SendMainWindowPaint();

// A modal message box with an OK button.
void ShowMessageBox(const std::string& text);
