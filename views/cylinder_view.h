#pragma once

#include "viewport/opengl_3d_control.h"

// CylinderView: the generalised cylinder made by sweeping the closed cross-section C(t) along
// the trajectory K(s). At 51 stations along K the cross-section is set in the plane
// perpendicular to the trajectory, its x axis along the horizontal normal N = T x (0, 0, 1) and
// its y axis along world z; consecutive rings are joined by lit, smooth-shaded triangle strips.
// The trajectory itself is an unlit purple line. Everything is rebuilt from the curve model in
// every frame.
//
// Where the trajectory's tangent vanishes (coincident control points at an end) a station's
// frame, and so every vertex of its ring, is not finite; the next frame starts afresh.
class CylinderView : public COpenGL3DControl {
public:
    void DrawScene() override;
    // Smooth shading, depth testing and one positional light that turns with the surface;
    // colour material for ambient and diffuse, a white specular highlight.
    void SetupLighting();
};
