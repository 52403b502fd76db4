#include "views/cylinder_view.h"

#include <GL/gl.h>

#include "geometry/curve_model.h"
#include "geometry/curve_sampling.h"
#include "geometry/swept_surface.h"

void CylinderView::DrawScene() {
    const CurveModel* model = GetCurveModel();
    const BezierCurve& trajectory = model->bezier;
    const BSplineCurve& section = model->bspline;

    // The line width is the 2 logical pixels the axes left in this frame.
    glDisable(GL_LIGHTING);
    glColor3ub(128, 0, 128);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kTrajectorySamples; ++i) {
        const CVector3 p = trajectory.Evaluate(TrajectorySampleParameter(i));
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();

    SetupLighting();

    // Each strip from station 1 on interleaves the previous ring with the current one, so it
    // closes into a band of 2 * 10n triangles; station 0's strip holds its own ring alone.
    SweptSurface surface;
    BuildSweptSurface(trajectory, section, &surface);
    for (int i = 0; i < kSweepStations; ++i) {
        glColor3ub(128, 0, 0);
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = 0; j < surface.ringSize; ++j) {
            if (i > 0) {
                const CVector3& previousNormal = surface.Normal(i - 1, j);
                const CVector3& previous = surface.Position(i - 1, j);
                glNormal3d(previousNormal.x, previousNormal.y, previousNormal.z);
                glVertex3d(previous.x, previous.y, previous.z);
            }
            const CVector3& normal = surface.Normal(i, j);
            const CVector3& position = surface.Position(i, j);
            glNormal3d(normal.x, normal.y, normal.z);
            glVertex3d(position.x, position.y, position.z);
        }
        glEnd();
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
