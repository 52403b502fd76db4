/*
 * Runs the life of one viewport: binding to a window, creating a context, drawing frames, passing
 * on mouse buttons and moves, and tearing down. InitializeOpenGL fills the context handle and
 * client size that the other methods work from, and SubclassWindow has to come before it because
 * the device context is built from the bound window. Drawing, resizing and unprojecting go through
 * MakeCurrent and do no OpenGL work when it fails. The observer, the error switch and the error
 * count are shared by all controls.
 */
#include "viewport/opengl_control.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Not owned. It is also called while a control is being destroyed, so an observer has to outlive
// the controls or be replaced with null first.
ViewportObserver* g_observer = nullptr;
bool g_errorCheck = false;
int g_errorCount = 0;

}  // namespace

COpenGLControl::COpenGLControl() = default;

COpenGLControl::~COpenGLControl() {
    // Destroying the control destroys its window's binding and the context with it.
    if (m_window != nullptr) {
        AttachToWindow(m_window, nullptr);
        m_window = nullptr;
    }
    // Qualified because a derived class's part is already gone here. After OnDestroy has run, this
    // finds a null context and deletes nothing twice.
    COpenGLControl::ReleaseOpenGL();
}

void COpenGLControl::SubclassWindow(int id, ViewportWidget* window) {
    m_id = id;
    m_window = window;
    if (window != nullptr) {
        AttachToWindow(window, this);
    }
}

void COpenGLControl::SetObserver(ViewportObserver* observer) {
    g_observer = observer;
}
void COpenGLControl::SetErrorCheck(bool enabled) {
    g_errorCheck = enabled;
}
int COpenGLControl::GetErrorCount() {
    return g_errorCount;
}

// Only the first failure is kept and printed; a viewport that fails on every paint writes one
// line.
void COpenGLControl::ReportFailure(const char* what, const std::string& reason) {
    if (!m_failureReported) {
        m_failureReported = true;
        m_failureReason = reason;
        std::fprintf(stderr, "viewport %d: %s: %s; it stays blank\n", m_id, what, reason.c_str());
    }
}

bool COpenGLControl::MakeCurrent() {
    if (m_hglrc == nullptr) {
        ReportFailure("no OpenGL context", "it was never created");
        return false;
    }
    if (!::MakeCurrent(m_hdc, m_hglrc)) {
        ReportFailure("cannot make its OpenGL context current", m_hdc == nullptr
                                                                    ? "the viewport has no window"
                                                                    : "the window system refused");
        return false;
    }
    return true;
}

void COpenGLControl::InitializeOpenGL() {
    m_pDC = std::make_unique<ClientDC>(m_window);
    m_hdc = m_pDC->Handle();
    std::string error;
    m_hglrc = CreateRenderContext(m_hdc, &error);
    if (m_hglrc == nullptr) {
        // Reported before ResizeViewport, whose MakeCurrent would otherwise record its more
        // general reason first.
        ReportFailure("no OpenGL context", error);
    }
    m_rect = m_window != nullptr ? GetClientRect(m_window) : ClientRect{0, 0, 0, 0};
    // A virtual call made even without a context, so an override still learns the size. It leaves
    // no context current, hence the second MakeCurrent below.
    ResizeViewport(m_rect.right, m_rect.bottom);
    if (MakeCurrent()) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        MakeNoneCurrent();
    }
    if (m_hglrc != nullptr && g_observer != nullptr) {
        g_observer->ContextCreated(*this);
    }
}

void COpenGLControl::ReleaseOpenGL() {
    MakeNoneCurrent();
    if (m_hglrc != nullptr) {
        if (g_observer != nullptr) {
            g_observer->ContextReleased(*this);
            // The observer may have made the context current again, and it is about to be deleted.
            MakeNoneCurrent();
        }
        DeleteRenderContext(m_hglrc);
        m_hglrc = nullptr;
    }
    m_pDC.reset();
    m_hdc = nullptr;
}

float COpenGLControl::DeviceWidth(float logical) const {
    // At ratio 1.5 a logical width of 1 gives 2 pixels and 2 gives 3; at ratio 1.25 a width of 1
    // stays 1.
    const double width = std::round(logical * GetDevicePixelRatio(m_window));
    return static_cast<float>(std::max(1.0, width));
}

void COpenGLControl::OnSize(int32_t width, int32_t height) {
    m_rect = ClientRect{0, 0, width, height};
    ResizeViewport(width, height);
}

void COpenGLControl::ResizeViewport(int32_t width, int32_t height) {
    if (MakeCurrent()) {
        glViewport(0, 0, width, height);
        MakeNoneCurrent();
    }
}

void COpenGLControl::DrawItem() {
    if (!MakeCurrent()) {
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    // Hooks such as glOrtho multiply onto the current matrix, so without this reset the projection
    // would compound from frame to frame.
    glLoadIdentity();
    SetupProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ApplyViewTransform();
    glPushMatrix();
    DrawBackground();
    glPopMatrix();
    glPushMatrix();
    DrawScene();
    glPopMatrix();
    glFinish();
    if (g_observer != nullptr) {
        g_observer->FrameRendered(*this);
    }
    if (g_errorCheck) {
        // One glGetError call returns and clears a single flag, so the loop runs until none is
        // left.
        for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
            ++g_errorCount;
            std::fprintf(stderr, "viewport %d: OpenGL error 0x%04x in a frame\n", m_id, error);
        }
    }
    SwapBuffers(m_hdc);
    MakeNoneCurrent();
}

void COpenGLControl::ReportWorldCoordinates(int32_t x, int32_t y, double near[3], double far[3]) {
    // Client y grows downwards and OpenGL's upwards: in a viewport 600 high, y = 100 becomes 500.
    const int32_t windowY = m_rect.bottom - y;
    if (!MakeCurrent()) {
        return;
    }
    // The matrices are those the last frame left in this context.
    GLint viewport[4];
    GLdouble modelView[16];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    gluUnProject(x, windowY, 0.0, modelView, projection, viewport, &near[0], &near[1], &near[2]);
    gluUnProject(x, windowY, 1.0, modelView, projection, viewport, &far[0], &far[1], &far[2]);
    MakeNoneCurrent();

    char text[128];
    std::snprintf(text, sizeof text, "World coordinate of near point : ( %3.2f, %3.2f, %3.2f )",
                  near[0], near[1], near[2]);
    ShowMessageBox(text);
    std::snprintf(text, sizeof text, "World coordinate of far point : ( %3.2f, %3.2f, %3.2f )",
                  far[0], far[1], far[2]);
    ShowMessageBox(text);
}

void COpenGLControl::OnDestroy() {
    // Cleared first so that the destructor does not later detach from a window that no longer
    // exists.
    m_window = nullptr;
    ReleaseOpenGL();
}

void COpenGLControl::OnLButtonDown(uint32_t, ClientPoint point) {
    m_leftHeld = true;
    LeftButtonDown(point);
}

void COpenGLControl::OnLButtonUp(uint32_t, ClientPoint point) {
    m_leftHeld = false;
    LeftButtonUp(point);
}

void COpenGLControl::OnRButtonDown(uint32_t, ClientPoint point) {
    m_rightHeld = true;
    RightButtonDown(point);
}

void COpenGLControl::OnRButtonUp(uint32_t, ClientPoint point) {
    m_rightHeld = false;
    RightButtonUp(point);
}

// The window system delivers the moves and the release of a button pressed here to this
// control wherever the pointer goes. Should a release still go missing (another window took the
// pointer away mid-gesture), the first move that reports the button up ends the gesture before
// the move is handled, so no drag runs on with no button held.
void COpenGLControl::OnMouseMove(uint32_t flags, ClientPoint point) {
    if (m_leftHeld && !(flags & MouseFlag::LeftButton)) {
        // With both buttons held and flags 0x2, the left release is delivered here, the right drag
        // continues, and the move follows.
        OnLButtonUp(flags, point);
    }
    if (m_rightHeld && !(flags & MouseFlag::RightButton)) {
        OnRButtonUp(flags, point);
    }
    MouseMoved(flags, point);
}
