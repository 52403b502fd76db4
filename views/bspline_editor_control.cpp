#include "views/bspline_editor_control.h"

#include <GL/gl.h>

#include <vector>

#include "geometry/curve_model.h"
#include "views/control_point_editing.h"

void BSplineEditorControl::DrawScene() {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    const std::vector<CVector3>& points = curve.m_controlPoints;
    const int samples = 10 * curve.m_count;
    DrawControlPoints(points);

    glColor3ub(0, 255, 0);
    glBegin(GL_LINE_STRIP);
    for (const CVector3& p : points) {
        glVertex3d(p.x, p.y, p.z);
    }
    glVertex3d(points[0].x, points[0].y, points[0].z);
    glEnd();

    // The curve's samples, kept for the normals drawn from them below.
    std::vector<CVector3> curvePoints(samples + 1);
    glColor3ub(0, 0, 255);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= samples; ++i) {
        const CVector3& p = curvePoints[i] = curve.Evaluate(i / 10.0);
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();

    for (int i = 0; i <= samples; ++i) {
        const CVector3& p = curvePoints[i];
        CVector3 tangent = curve.Derivative(i / 10.0);
        tangent.Normalize();
        const CVector3 normal(tangent.y, -tangent.x, 0.0);
        const CVector3 end = p + normal;
        glBegin(GL_LINES);
        glVertex3d(p.x, p.y, p.z);
        glVertex3d(end.x, end.y, end.z);
        glEnd();
    }
}

void BSplineEditorControl::LeftButtonDown(ClientPoint point) {
    m_selected = PickForDrag(*this, GetCurveModel()->bspline.m_controlPoints, point);
}

void BSplineEditorControl::LeftButtonUp(ClientPoint) {
    m_selected = -1;
}

void BSplineEditorControl::MouseMoved(uint32_t, ClientPoint point) {
    if (m_selected != -1) {
        DragControlPoint(*this, GetCurveModel()->bspline.m_controlPoints, m_selected, point);
    }
}
