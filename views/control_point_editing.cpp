#include "views/control_point_editing.h"

#include <GL/gl.h>

#include "viewport/plane_mapping.h"

void DrawControlPoints(const COpenGLControl& control, const std::vector<CVector3>& points) {
    glPushAttrib(GL_POINT_BIT);
    glColor3ub(255, 0, 0);
    glPointSize(control.DeviceWidth(5));
    glBegin(GL_POINTS);
    for (const CVector3& p : points) {
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
    glPopAttrib();
}

int32_t PickForDrag(COpenGLControl& control, const std::vector<CVector3>& points,
                    ClientPoint point) {
    if (!control.MakeCurrent()) {
        return -1;
    }
    // Picking reads the matrices and viewport this context's last frame left behind.
    const int32_t picked = PickControlPoint(points, point);
    MakeNoneCurrent();
    return picked;
}

void DragControlPoint(COpenGLControl& control, std::vector<CVector3>& points, int32_t selected,
                      ClientPoint point) {
    if (!control.MakeCurrent()) {
        return;
    }
    // The window keeps the pointer while the button is held, so the mouse can map far outside the
    // square; the point stays on its edge, where a later press can still pick it.
    points[selected] = ClampToPlaneView(WindowToPlane(point));
    // Every frame of the repaint switches to its own viewport's context and ends with none
    // current; nothing below issues OpenGL commands.
    SendMainWindowPaint(control.GetWindow());
    MakeNoneCurrent();
}
