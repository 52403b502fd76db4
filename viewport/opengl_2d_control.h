#pragma once

#include "viewport/opengl_control.h"

// COpenGL2DControl: the viewport of the curve editors, a fixed orthographic view of the square
// [-10, 10] x [-10, 10] of the plane z = 0 with a unit grid and emphasised axes behind the scene.
// The square always fills the whole viewport: there is no aspect correction, so a non-square
// viewport scales x and y differently. Depth testing is never enabled here, so whatever the
// scene draws covers the grid.
class COpenGL2DControl : public COpenGLControl {
public:
    void SetupProjection() override;
    void DrawBackground() override;
};
