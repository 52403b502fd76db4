#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector3.h"

// BSplineCurve: the cross-section C(t), a closed (periodic) uniform cubic B-spline. n control
// points give n segments; the parameter t runs over [0, n] and C(n) = C(0). The knots are
// implicit and uniform, knot j having the value j - 1, and control-point indices wrap around
// once: index k >= m reads point k - m. Callers pass t in [0, n] and need n >= 4, the smallest
// count for which one wrap brings every index the recursion reaches back into range.
class BSplineCurve {
public:
    // Stores n in m_count and sizes the array to n points whose components stay unset until the
    // owner writes them. Neither changes afterwards.
    explicit BSplineCurve(int32_t count);

    // The point C(t).
    CVector3 Evaluate(double t) const;
    // dC/dt, from the degree-2 level of the recursion; not normalised.
    CVector3 Derivative(double t) const;

    // De Boor's recurrence for degree 3 over knots t_j = j - 1: the level-r point with last
    // index i at the shifted parameter x = t + 2. Level 0 is the control point (wrapped once);
    // at level r the point with index i blends with weight (x - t_i) / (t_{i+4-r} - t_i).
    // Evaluate() and Derivative() compute the same values unrolled, sharing sub-results; this
    // plain form is kept as their reference.
    CVector3 DeBoorPoint(int32_t i, int32_t r, double x) const;

    int32_t m_count;
    std::vector<CVector3> m_controlPoints;

private:
    const CVector3& ControlPoint(int32_t i) const;
    // The two level-2 points of the span of x = t + 2, with last indices i - 1 and i.
    void DeBoorLevel2(int32_t i, double x, CVector3* left, CVector3* right) const;
};
