#pragma once

// What a viewport's whole frame must be, worked out apart from the program's own code: the two
// curves evaluated another way (de Casteljau's construction for the trajectory, the uniform
// cubic basis polynomials for the cross-section), and reference pictures drawn from plain lists
// of primitives in the viewport's own context, at its own size, to compare every pixel with.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include <vector>

#include "geometry/vector3.h"

// The cubic Bézier curve with control points p[0..3] at s, by repeated linear interpolation,
// and its derivative 3 (b1 - b0) from the construction's last level.
CVector3 DeCasteljauPoint(const std::vector<CVector3>& p, double s);
CVector3 DeCasteljauDerivative(const std::vector<CVector3>& p, double s);

// The closed uniform cubic B-spline with control points p (n of them, indices taken mod n) at
// t in [0, n]: segment k = floor(t) blends p[k], p[k + 1], p[k + 2], p[k + 3] with the basis
// polynomials at u = t - k; t = n is the start again.
CVector3 UniformBSplinePoint(const std::vector<CVector3>& p, double t);
CVector3 UniformBSplineDerivative(const std::vector<CVector3>& p, double t);

// (d.y, -d.x, 0) for the unit vector along d: the direction turned clockwise, in the plane.
CVector3 RightNormal(CVector3 d);

// One block of vertices in one colour: points of a size, or lines of a width (framebuffer
// pixels).
struct Primitive {
    GLenum mode;  // GL_POINTS, GL_LINES or GL_LINE_STRIP
    GLfloat r, g, b;
    GLfloat size;
    std::vector<CVector3> vertices;
};

// Draws `primitives` in order over white, with the square [-10, 10] x [-10, 10] of the plane
// filling the `size` framebuffer pixels and no depth test, in the current context; reads the
// picture back, top row first. The context's state and matrices are left as they were.
// The framebuffer width of a line or point `logical` pixels wide at the ratio this run was
// registered for: the same picture on every screen, only sharper, in whole pixels (1.5 x 1 = 2,
// 1.5 x 2 = 3, 1.5 x 5 = 8).
GLfloat DeviceWidthAtRegisteredRatio(double logical);

QImage DrawPlaneReference(const std::vector<Primitive>& primitives, QSize size);

// The program's frame against the reference: every pixel within `tolerance` levels per channel,
// but for at most `allowed` pixels. On failure the message gives how many differ, the worst
// pixel in both pictures and, when `saveAs` is not empty, the two files both pictures were
// saved to (under the system's temporary folder).
::testing::AssertionResult MatchesReference(const QImage& actual, const QImage& expected,
                                            int tolerance, int allowed, const char* saveAs = "");
