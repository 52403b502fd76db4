/*
 * Carries the viewport size and mouse gestures into the camera, and reads the camera back as
 * matrices when a frame is drawn. Gestures draw nothing themselves: a move updates the camera and
 * requests a repaint, whose SetupProjection and ApplyViewTransform pick up the new distance and
 * rotation.
 */
#include "viewport/opengl_3d_control.h"

#include <GL/gl.h>

#include <cmath>

void COpenGL3DControl::ResizeViewport(int32_t width, int32_t height) {
    COpenGLControl::ResizeViewport(width, height);
    camera.m_width = width;
    camera.m_height = height;
}

void COpenGL3DControl::SetupProjection() {
    const double pi = 3.14159265358979323846;
    // tan 30 degrees, in the form sin / cos.
    const double h = 1.0 / (std::cos(pi / 6) / std::sin(pi / 6));
    // h is about 0.577, the half-size of the near plane at 1; from the starting distance of 20 the
    // view reaches about 11.5 units to each side of the origin.
    glFrustum(-h, h, -h, h, 1, 100);
    glTranslatef(0.0f, 0.0f, -camera.m_distance);
    camera.m_width = m_rect.right;
    camera.m_height = m_rect.bottom;
}

void COpenGL3DControl::ApplyViewTransform() {
    glMultMatrixf(camera.m_matrix);
}

void COpenGL3DControl::DrawBackground() {
    // The scene of the previous frame may have left lighting on; the axes are never lit.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glLineWidth(DeviceWidth(2));
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3i(0, 0, 0);
    glVertex3i(10, 0, 0);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3i(0, 0, 0);
    glVertex3i(0, 10, 0);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3i(0, 0, 0);
    glVertex3i(0, 0, 10);
    glEnd();
}

void COpenGL3DControl::LeftButtonDown(ClientPoint point) {
    camera.BeginRotation(point);
}
void COpenGL3DControl::LeftButtonUp(ClientPoint) {
    camera.EndRotation();
}
void COpenGL3DControl::RightButtonDown(ClientPoint point) {
    camera.BeginZoom(point);
}
void COpenGL3DControl::RightButtonUp(ClientPoint) {
    camera.EndZoom();
}

void COpenGL3DControl::MouseMoved(uint32_t, ClientPoint point) {
    // Track composes on this context's matrix stack, so without the context the move is dropped.
    if (MakeCurrent()) {
        camera.Track(point);
        MakeNoneCurrent();
    }
    if (GetWindow() != nullptr) {
        InvalidateWindow(GetWindow());
    }
}
