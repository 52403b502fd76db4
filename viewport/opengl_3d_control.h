#pragma once

#include "viewport/camera.h"
#include "viewport/opengl_control.h"

// COpenGL3DControl: a perspective viewport with coloured coordinate axes and an arcball camera.
// The left button turns the view, the right button zooms with horizontal movement. The eye
// distance lives in the projection matrix and the camera's rotation in the model-view matrix, so
// the scene turns about the world origin, and lights placed in DrawScene turn with it.
class COpenGL3DControl : public COpenGLControl {
public:
    // Also gives the camera the client size, so a press that comes before the first frame, or
    // right after the framebuffer changed size, maps over the real viewport.
    void ResizeViewport(int32_t width, int32_t height) override;
    // A 60-degree frustum both ways (no aspect correction), near 1, far 100, the eye
    // camera.m_distance from the origin.
    void SetupProjection() override;
    void ApplyViewTransform() override;
    // The axes x red, y green, z blue, ten units long, two pixels wide. Drawn the same in every
    // frame: unlit, in their own colours, and depth-tested so the scene hides what lies behind.
    // The width 2 stays in force for DrawScene.
    void DrawBackground() override;
    void LeftButtonDown(ClientPoint point) override;
    void LeftButtonUp(ClientPoint point) override;
    void RightButtonDown(ClientPoint point) override;
    void RightButtonUp(ClientPoint point) override;
    // Every move updates the camera and asks for a repaint of this viewport alone, whether or
    // not the camera changed.
    void MouseMoved(uint32_t flags, ClientPoint point) override;

    CCamera camera;
};
