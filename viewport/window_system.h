#pragma once

// The thin layer between the viewports and the window system. Editors and views reach the window
// system only through these types and calls, and OpenGL directly; no toolkit type appears here.
//
// Coordinates are client coordinates in framebuffer pixels (client_types.h).

#include <string>

#include "viewport/client_types.h"

class ViewportMessages;
class ViewportWidget;  // the widget behind a viewport (viewport_widget.h)
class RenderContext;   // an OpenGL context, owned through CreateRenderContext/DeleteRenderContext

// Routes the messages of `viewport` to `control` from now on (null detaches).
void AttachToWindow(ViewportWidget* viewport, ViewportMessages* control);

// The client-area drawing surface of a viewport: the widget whose picture the frames become.
// Handle() is null for no widget.
class ClientDC {
public:
    explicit ClientDC(ViewportWidget* viewport) : m_handle(viewport) {}
    ViewportWidget* Handle() const { return m_handle; }

private:
    ViewportWidget* m_handle;
};

// A compatibility-profile context that draws into an off-screen framebuffer of the viewport's
// client size (double-buffered RGBA with depth, as the viewport's surface format), or null with
// the reason in *error.
RenderContext* CreateRenderContext(ViewportWidget* surface, std::string* error);
void DeleteRenderContext(RenderContext* context);
// Makes the context current with its framebuffer bound, resized first to the viewport's present
// client size. False when the surface or context is missing or the platform refuses.
bool MakeCurrent(ViewportWidget* surface, RenderContext* context);
void MakeNoneCurrent();
// Hands the finished frame in the current context's framebuffer to the viewport, which shows it
// on the screen before this returns.
void SwapBuffers(ViewportWidget* surface);

ClientRect GetClientRect(const ViewportWidget* viewport);
// Framebuffer pixels per logical pixel of the screen the viewport is on (2 on a 2x screen, 1.5
// at 150 %); 1 for no viewport.
double GetDevicePixelRatio(const ViewportWidget* viewport);
// Asks for a later repaint of this viewport alone; several requests before it runs make one
// paint.
void InvalidateWindow(ViewportWidget* viewport);

// Sends a paint to the main window that `from` was given (ViewportWidget::SetMainWindow) and
// returns when the paint has been handled. The main window repaints its viewports, each frame
// finished before the next starts, and all three are on the screen when this returns. A viewport
// given no main window is its own, and repaints just itself.
void SendMainWindowPaint(ViewportWidget* from);

// A modal message box with an OK button, titled with the application's display name.
void ShowMessageBox(const std::string& text);
// The same, with a warning icon and the given title: for a problem the user has to know about.
void ShowWarningBox(const std::string& title, const std::string& text);
