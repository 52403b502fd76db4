#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "viewport/viewport_messages.h"
#include "viewport/window_system.h"

class COpenGLControl;

// Watches the viewports' contexts and frames. The program runs without one; tests attach one to
// see which frames ran, in what order, and what they drew.
class ViewportObserver {
public:
    virtual ~ViewportObserver() = default;
    virtual void ContextCreated(COpenGLControl& /*control*/) {}
    // Called at the end of a frame, after glFinish and before the swap, with the control's
    // context current: the back buffer holds the finished picture.
    virtual void FrameRendered(COpenGLControl& /*control*/) {}
    // Called as the context is about to be deleted, while it still exists and can be made
    // current (the viewport's destroy message comes before anything of it goes).
    virtual void ContextReleased(COpenGLControl& /*control*/) {}
};

// COpenGLControl: a viewport of the main window with an OpenGL
// context of its own. It owns the context's lifetime, runs the fixed frame sequence and routes
// the window's mouse messages to overridable hooks; the 2D and 3D viewports derive from it.
//
// Frame sequence (DrawItem): make the context current; clear colour and depth; projection matrix
// reset, SetupProjection(); model-view matrix reset, ApplyViewTransform(); DrawBackground() and
// DrawScene(), each inside a matrix push/pop; glFinish, swap, make no context current. The
// matrices stay as the frame left them, so picking can read them between frames.
//
// Context discipline: every operation that issues OpenGL commands makes its own context current
// first and leaves no context current when it ends.
class COpenGLControl : public ViewportMessages {
public:
    COpenGLControl();
    virtual ~COpenGLControl();
    COpenGLControl(const COpenGLControl&) = delete;
    COpenGLControl& operator=(const COpenGLControl&) = delete;

    // Takes over the viewport `window` of control `id`, so that its messages reach
    // this control's handlers.
    void SubclassWindow(int id, ViewportWidget* window);
    ViewportWidget* GetWindow() const { return m_window; }
    int GetDlgCtrlID() const { return m_id; }

    // Renders one frame (the sequence above). Called whenever the viewport must be painted.
    void DrawItem() override;

    // The hooks, in slot order.
    // Creates the context once, after the window exists and before the first paint.
    virtual void InitializeOpenGL();
    virtual void ReleaseOpenGL();
    virtual void DrawBackground() {}
    virtual void ApplyViewTransform() {}
    virtual void DrawScene() {}
    virtual void SetupProjection() {}
    virtual void ResizeViewport(int32_t width, int32_t height);
    // Diagnostic: unprojects a client point at depth 0 and 1 into near and far and shows both
    // in message boxes. Nothing in the program calls it.
    virtual void ReportWorldCoordinates(int32_t x, int32_t y, double near[3], double far[3]);
    virtual void LeftButtonDown(ClientPoint /*point*/) {}
    virtual void LeftButtonUp(ClientPoint /*point*/) {}
    virtual void RightButtonDown(ClientPoint /*point*/) {}
    virtual void RightButtonUp(ClientPoint /*point*/) {}
    virtual void MouseMoved(uint32_t /*flags*/, ClientPoint /*point*/) {}

    // Messages from the window.
    // The framebuffer changed size (a new device-pixel ratio, say): the client rectangle and the
    // OpenGL viewport follow, so picking and the next frame use the new size.
    void OnSize(int32_t width, int32_t height) override;
    void OnDestroy() override;
    void OnLButtonDown(uint32_t flags, ClientPoint point) override;
    void OnLButtonUp(uint32_t flags, ClientPoint point) override;
    void OnRButtonDown(uint32_t flags, ClientPoint point) override;
    void OnRButtonUp(uint32_t flags, ClientPoint point) override;
    void OnMouseMove(uint32_t flags, ClientPoint point) override;

    const ClientRect& GetClientRectangle() const override { return m_rect; }
    // The framebuffer width of a line or point `logical` pixels wide, for glLineWidth and
    // glPointSize: the widths the design gives are those of a screen of ratio 1, and a screen of
    // ratio 2 shows the same picture only sharper. At a fractional ratio, the nearest whole
    // number of pixels (at least 1), so that every line of one width draws alike wherever it
    // falls.
    float DeviceWidth(float logical) const;
    bool HasContext() const { return m_hglrc != nullptr; }
    // Why this viewport has no context or cannot use it, in the words of the line it wrote on
    // standard error ("the platform refused to create an OpenGL context"); empty while all is
    // well.
    const std::string& GetFailureReason() const { return m_failureReason; }

    static void SetObserver(ViewportObserver* observer);
    // When on, every frame ends with a glGetError check; errors are counted and reported on
    // standard error. Tests turn it on.
    static void SetErrorCheck(bool enabled);
    static int GetErrorCount();

    // Makes this control's context current. On failure it says so on standard error, once per
    // viewport, and returns false; the viewport then stays blank.
    bool MakeCurrent();

protected:
    RenderContext* m_hglrc = nullptr;
    std::unique_ptr<ClientDC> m_pDC;
    ViewportWidget* m_hdc = nullptr;
    ClientRect m_rect{0, 0, 0, 0};

private:
    void ReportFailure(const char* what, const std::string& reason);

    ViewportWidget* m_window = nullptr;
    int m_id = 0;
    bool m_failureReported = false;
    std::string m_failureReason;
    // The buttons whose press reached this control and whose release has not yet.
    bool m_leftHeld = false;
    bool m_rightHeld = false;
};
