/*
 * Maps client points onto the drawing plane through the current GL matrices; picking builds on
 * that mapping, while clamping is plain arithmetic.
 */
#include "viewport/plane_mapping.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

CVector3 WindowToPlane(ClientPoint point) {
    GLdouble modelView[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0.0, y = 0.0, z = 0.0;
    // Client y grows downward, OpenGL's upward: in a viewport 400 high, y 100 becomes 300.
    gluUnProject(point.x, viewport[3] - point.y, 0.0, modelView, projection, viewport, &x, &y, &z);
    return CVector3(x, y, 0.0);
}

CVector3 ClampToPlaneView(const CVector3& p) {
    return CVector3(std::clamp(p.x, -10.0, 10.0), std::clamp(p.y, -10.0, 10.0), p.z);
}

int32_t PickControlPoint(const std::vector<CVector3>& points, ClientPoint point) {
    const CVector3 q = WindowToPlane(point);
    if (points.empty()) {
        return -1;
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const CVector3 d = points[i] - q;
        // A point's own z counts too: offset (1, 1, 0) gives 2 and hits, (1, 1, 1) gives 3 and
        // misses.
        if (d.x * d.x + d.y * d.y + d.z * d.z < 3.0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}
