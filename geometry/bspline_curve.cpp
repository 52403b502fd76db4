#include "geometry/bspline_curve.h"

#include <cassert>

namespace {

// a · wa + b · wb, with the same operations, in the same order, as the sum of two scaled vectors.
CVector3 Blend(const CVector3& a, double wa, const CVector3& b, double wb) {
    return CVector3(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

}  // namespace

BSplineCurve::BSplineCurve(int32_t count) : m_count(count), m_controlPoints(count) {}

const CVector3& BSplineCurve::ControlPoint(int32_t i) const {
    const int32_t m = static_cast<int32_t>(m_controlPoints.size());
    const int32_t k = i < m ? i : i - m;
    assert(k >= 0 && k < m &&
           "B-spline index out of range after one wrap: pass t in [0, n] and keep n >= 4");
    return m_controlPoints[k];
}

CVector3 BSplineCurve::DeBoorPoint(int32_t i, int32_t r, double x) const {
    if (r == 0) {
        return ControlPoint(i);
    }
    const double c = i - 1;
    const double d = i - r + 3;
    return DeBoorPoint(i - 1, r - 1, x) * ((d - x) / (d - c)) +
           DeBoorPoint(i, r - 1, x) * ((x - c) / (d - c));
}

// The triangle of the recursion evaluated once per node. Each node uses exactly the operands and
// operations of DeBoorPoint: knot differences d - c are small integers, so dividing by the
// literal 3, 2 or 1 is the same division as dividing by d - c.
void BSplineCurve::DeBoorLevel2(int32_t i, double x, CVector3* left, CVector3* right) const {
    const CVector3& p0 = ControlPoint(i - 3);
    const CVector3& p1 = ControlPoint(i - 2);
    const CVector3& p2 = ControlPoint(i - 1);
    const CVector3& p3 = ControlPoint(i);

    // Level 1, index j: c = j - 1, d = j + 2.
    const double c1a = i - 3, d1a = i;      // j = i - 2
    const double c1b = i - 2, d1b = i + 1;  // j = i - 1
    const double c1c = i - 1, d1c = i + 2;  // j = i
    const CVector3 q0 = Blend(p0, (d1a - x) / 3.0, p1, (x - c1a) / 3.0);
    const CVector3 q1 = Blend(p1, (d1b - x) / 3.0, p2, (x - c1b) / 3.0);
    const CVector3 q2 = Blend(p2, (d1c - x) / 3.0, p3, (x - c1c) / 3.0);

    // Level 2, index j: c = j - 1, d = j + 1.
    const double c2a = i - 2, d2a = i;      // j = i - 1
    const double c2b = i - 1, d2b = i + 1;  // j = i
    *left = Blend(q0, (d2a - x) / 2.0, q1, (x - c2a) / 2.0);
    *right = Blend(q1, (d2b - x) / 2.0, q2, (x - c2b) / 2.0);
}

CVector3 BSplineCurve::Evaluate(double t) const {
    const double x = t + 2.0;
    const int32_t i = static_cast<int32_t>(x) + 1;
    CVector3 left, right;
    DeBoorLevel2(i, x, &left, &right);
    // Level 3: c = i - 1, d = i.
    const double c = i - 1;
    const double d = i;
    return Blend(left, (d - x) / 1.0, right, (x - c) / 1.0);
}

CVector3 BSplineCurve::Derivative(double t) const {
    const double x = t + 2.0;
    const int32_t a = static_cast<int32_t>(x);
    CVector3 p, q;
    DeBoorLevel2(a + 1, x, &p, &q);
    // The derivative of a B-spline is degree times the difference of the level-2 points over
    // the knot span, whose width is always 1.
    return (q - p) * (3.0 / static_cast<double>((a + 1) - a));
}
