#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector3.h"
#include "viewport/client_types.h"

// Mapping the mouse onto the drawing plane z = 0 of a 2D viewport, and finding the control point
// under it. Both read the model-view and projection matrices and the viewport that the current
// context holds after its last frame, so the caller must have made the viewport's context
// current.

// The point of the plane under the client point: gluUnProject at window depth 0 with window
// y = viewport height - y, its z replaced by 0. With the 2D viewport's projection this is the
// linear map from the viewport's pixels onto [-10, 10]^2, y pointing up.
CVector3 WindowToPlane(ClientPoint point);

// The plane point nearest to `p` inside the square a 2D viewport shows, [-10, 10] x [-10, 10],
// each coordinate clamped on its own: a point dragged out of the viewport slides along its edge,
// where the user can still grab it. A point inside the square comes back bit for bit.
CVector3 ClampToPlaneView(const CVector3& p);

// The index of the first control point whose squared distance to the mapped point is less than
// 3.0 (a capture radius of sqrt(3) plane units at any viewport size), or -1. When several are in
// range the lowest index wins, not the nearest.
int32_t PickControlPoint(const std::vector<CVector3>& points, ClientPoint point);
