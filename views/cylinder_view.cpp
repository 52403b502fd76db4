#include "views/cylinder_view.h"

#include <GL/gl.h>

#include <vector>

#include "geometry/curve_model.h"
#include "geometry/matrix4.h"

void CylinderView::DrawScene() {
    const CurveModel* model = GetCurveModel();
    const BezierCurve& trajectory = model->bezier;
    const BSplineCurve& section = model->bspline;
    const int samples = 10 * section.m_count;

    // The line width is the 2 the axes left.
    glDisable(GL_LIGHTING);
    glColor3ub(128, 0, 128);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 100; ++i) {
        const CVector3 p = trajectory.Evaluate(i / 100.0);
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();

    SetupLighting();

    // The previous ring's positions and normals, interleaved with the current ring's.
    std::vector<CVector3> prevPos(samples + 1);
    std::vector<CVector3> prevNormal(samples + 1);
    bool first = true;
    for (int i = 0; i <= 50; ++i) {
        const double s = i / 50.0;
        const CVector3 p = trajectory.Evaluate(s);
        CVector3 t = trajectory.Derivative(s);
        t.Normalize();
        CVector3 n = Cross(t, CVector3(0, 0, 1));
        n.Normalize();
        // Columns: the section's x along N, its y along world z, its z (always 0) along world y,
        // and the station point.
        const Matrix4 frame{{n.x, n.y, n.z, 0, 0, 0, 1, 0, 0, 1, 0, 0, p.x, p.y, p.z, 1}};

        glColor3ub(128, 0, 0);
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = 0; j <= samples; ++j) {
            const double u = j / 10.0;
            const CVector3 q = section.Evaluate(u);
            CVector3 d = section.Derivative(u);
            d.Normalize();
            // The section's in-plane right-hand normal, carried as a direction.
            const Vector4 w = Multiply(frame, Vector4{q.x, q.y, q.z, 1});
            const Vector4 wn = Multiply(frame, Vector4{d.y, -d.x, 0, 0});
            if (!first) {
                glNormal3d(prevNormal[j].x, prevNormal[j].y, prevNormal[j].z);
                glVertex3d(prevPos[j].x, prevPos[j].y, prevPos[j].z);
            }
            glNormal3d(wn.x, wn.y, wn.z);
            glVertex3d(w.x, w.y, w.z);
            prevPos[j] = CVector3(w.x, w.y, w.z);
            prevNormal[j] = CVector3(wn.x, wn.y, wn.z);
        }
        glEnd();
        first = false;
    }
}

void CylinderView::SetupLighting() {
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);

    const GLfloat ambient[] = {0.25f, 0.25f, 0.25f, 1.0f};
    const GLfloat diffuse[] = {0.9f, 0.9f, 0.9f, 1.0f};
    // Positional, and given under the camera rotation, so the light turns with the surface.
    const GLfloat position[] = {-100.0f, 130.0f, 150.0f, 1.0f};
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glEnable(GL_LIGHT0);

    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 50);
}
