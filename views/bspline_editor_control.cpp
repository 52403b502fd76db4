/*
 * Draws the closed section with its normals and lets the left button move its control points in
 * the shared curve model. Between mouse messages this class keeps just the picked index; DrawScene
 * samples the curve afresh, so the repaint within a drag step shows the new shape.
 */
#include "views/bspline_editor_control.h"

#include <GL/gl.h>

#include <vector>

#include "geometry/curve_model.h"
#include "geometry/curve_sampling.h"
#include "views/control_point_editing.h"

// The lines take the width the grid's last line left (1 logical pixel).
void BSplineEditorControl::DrawScene() {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    const std::vector<CVector3>& points = curve.m_controlPoints;
    DrawControlPoints(*this, points);

    glColor3ub(0, 255, 0);
    glBegin(GL_LINE_STRIP);
    for (const CVector3& p : points) {
        glVertex3d(p.x, p.y, p.z);
    }
    // A line strip does not close itself, so the first point is sent again: four points give five
    // vertices. This needs at least one control point.
    glVertex3d(points[0].x, points[0].y, points[0].z);
    glEnd();

    SectionSamples samples;
    SampleSection(curve, &samples);
    glColor3ub(0, 0, 255);
    glBegin(GL_LINE_STRIP);
    for (const CVector3& p : samples.points) {
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();

    // Normals pair with points by index and keep the blue set for the curve.
    for (size_t i = 0; i < samples.points.size(); ++i) {
        const CVector3& p = samples.points[i];
        const CVector3 end = p + samples.normals[i];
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
