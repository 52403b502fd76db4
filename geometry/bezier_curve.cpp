#include "geometry/bezier_curve.h"

BezierCurve::BezierCurve() : m_controlPoints(4) {}

CVector3 BezierCurve::Evaluate(double s) const {
    const std::vector<CVector3>& p = m_controlPoints;
    const double u = 1.0 - s;
    const double b0 = u * u * u;
    const double b1 = 3.0 * s * u * u;
    const double b2 = 3.0 * s * s * u;
    const double b3 = s * s * s;
    // Accumulated from the origin in index order, so the rounding is that of the plain sum.
    CVector3 result(0.0, 0.0, 0.0);
    result = result + p[0] * b0;
    result = result + p[1] * b1;
    result = result + p[2] * b2;
    result = result + p[3] * b3;
    return result;
}

CVector3 BezierCurve::Derivative(double s) const {
    const std::vector<CVector3>& p = m_controlPoints;
    const double u = 1.0 - s;
    // The derivative of a cubic Bézier is the quadratic Bézier on the differences, times 3.
    const CVector3 d0 = p[1] - p[0];
    const CVector3 d1 = p[2] - p[1];
    const CVector3 d2 = p[3] - p[2];
    return d0 * (3.0 * u * u) + d1 * (6.0 * s * u) + d2 * (3.0 * s * s);
}
