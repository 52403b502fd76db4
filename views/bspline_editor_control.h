#pragma once

#include <cstdint>

#include "viewport/opengl_2d_control.h"

// BSplineEditorControl: the editor of the closed cross-section C(t). It draws the control
// points, the closed control polygon, the curve and its unit normals over the grid, and drags
// control points exactly as the trajectory editor does.
class BSplineEditorControl : public COpenGL2DControl {
public:
    // Red points; the green closed polygon; the blue curve through 10n + 1 samples; and at each
    // sample a blue unit normal, the tangent turned clockwise (outwards for a counter-clockwise
    // cross-section). Where the tangent vanishes the normal is not finite and its line is lost.
    void DrawScene() override;
    void LeftButtonDown(ClientPoint point) override;
    void LeftButtonUp(ClientPoint point) override;
    void MouseMoved(uint32_t flags, ClientPoint point) override;

    int32_t m_selected = -1;  // the control point being dragged, -1 when none
};
