#pragma once

// The thin layer between the viewports and the window system. Editors and views reach the window
// system only through these types and calls, and OpenGL directly; no toolkit type appears here.
//
// Coordinates are client coordinates in framebuffer pixels (client_types.h).

#include <string>

#include "viewport/client_types.h"

class ViewportMessages;
class ViewportWindow;  // a viewport's native child window (viewport_window.h)
class RenderContext;   // an OpenGL context, owned through CreateRenderContext/DeleteRenderContext

// Routes the messages of `window` to `control` from now on (null detaches).
void AttachToWindow(ViewportWindow* window, ViewportMessages* control);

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
// Framebuffer pixels per logical pixel of the screen the window is on (2 on a 2x screen, 1.5 at
// 150 %); 1 for no window.
double GetDevicePixelRatio(const ViewportWindow* window);
// Asks for a later repaint of this window alone; several requests before it runs make one paint.
void InvalidateWindow(ViewportWindow* window);

// Sends a paint to the main window that `from` was given (ViewportWindow::SetMainWindow) and
// returns when the paint has been handled. The main window repaints its viewports, each frame
// finished before the next starts. A viewport given no main window is its own, and repaints just
// itself.
void SendMainWindowPaint(ViewportWindow* from);

// Whether the application runs on Qt's Wayland platform (as a Wayland client), where a few of the
// window system's ways differ from X11's.
bool IsWaylandPlatform();

// A modal message box with an OK button, titled with the application's display name.
void ShowMessageBox(const std::string& text);
// The same, with a warning icon and the given title: for a problem the user has to know about.
void ShowWarningBox(const std::string& title, const std::string& text);
