/*
 * Draws the trajectory's control points, polygon and curve, and edits the shared curve model in
 * place: a press stores the picked index, moves write to that point, and the release clears it. A
 * drag step repaints before it returns, so DrawScene runs inside MouseMoved and already reads the
 * moved point.
 */
#include "views/bezier_curve_editor_control.h"

#include <GL/gl.h>

#include "geometry/curve_model.h"
#include "geometry/curve_sampling.h"
#include "views/control_point_editing.h"

// The lines take the width the grid's last line left (1 logical pixel).
void BezierCurveEditorControl::DrawScene() {
    const BezierCurve& curve = GetCurveModel()->bezier;
    const std::vector<CVector3>& points = curve.m_controlPoints;
    DrawControlPoints(*this, points);

    glColor3ub(0, 255, 0);
    glBegin(GL_LINE_STRIP);
    for (const CVector3& p : points) {
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();

    glColor3ub(0, 0, 255);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kTrajectorySamples; ++i) {
        const CVector3 p = curve.Evaluate(TrajectorySampleParameter(i));
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
}

void BezierCurveEditorControl::LeftButtonDown(ClientPoint point) {
    m_selected = PickForDrag(*this, GetCurveModel()->bezier.m_controlPoints, point);
}

void BezierCurveEditorControl::LeftButtonUp(ClientPoint) {
    m_selected = -1;
}

void BezierCurveEditorControl::MouseMoved(uint32_t, ClientPoint point) {
    // A press that hit no point leaves -1, which would index outside the vector.
    if (m_selected != -1) {
        DragControlPoint(*this, GetCurveModel()->bezier.m_controlPoints, m_selected, point);
    }
}
