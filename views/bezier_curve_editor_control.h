#pragma once

#include <cstdint>

#include "viewport/opengl_2d_control.h"

// BezierCurveEditorControl: the editor of the trajectory K(s). It draws the four control points,
// the open control polygon and the curve over the grid, and lets the user drag a control point
// with the left button; every drag step repaints all three viewports, so the swept surface
// follows the edit live.
class BezierCurveEditorControl : public COpenGL2DControl {
public:
    // Red points, then the green control polygon P0-P1-P2-P3, then the blue curve through 101
    // samples, so the curve lies on top. Lines keep the width the grid left (1).
    void DrawScene() override;
    void LeftButtonDown(ClientPoint point) override;
    void LeftButtonUp(ClientPoint point) override;
    void MouseMoved(uint32_t flags, ClientPoint point) override;

    int32_t m_selected = -1;  // the control point being dragged, -1 when none
};
