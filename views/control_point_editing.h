#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector3.h"
#include "viewport/opengl_control.h"

// What the two curve editors share: drawing the control points, and dragging one of them with
// the left button.
//
// A drag: the left press picks the control point under the mouse (PickForDrag); each move
// while one is held writes the mapped mouse position into the model and has the main window
// repaint all three viewports before it returns (DragControlPoint); the left release ends it.

// The control points of `control`'s scene as red dots 5 logical pixels across, in index order;
// the point size is restored after.
void DrawControlPoints(const COpenGLControl& control, const std::vector<CVector3>& points);

// The index of the control point under `point` in `control`'s viewport, or -1.
int32_t PickForDrag(COpenGLControl& control, const std::vector<CVector3>& points,
                    ClientPoint point);

// Moves points[selected] to the plane point under `point`, kept inside the square the viewport
// shows, and repaints the main window that `control` sits in.
void DragControlPoint(COpenGLControl& control, std::vector<CVector3>& points, int32_t selected,
                      ClientPoint point);
