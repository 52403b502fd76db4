#pragma once

#include <vector>

#include "geometry/vector3.h"

// BezierCurve: the trajectory K(s), one cubic Bézier segment on exactly four control points
// P0..P3. The parameter s runs over [0, 1]; any double is accepted and evaluates the same
// polynomial outside that range. Evaluation reads exactly the first four control points.
class BezierCurve {
public:
    // Sizes the array to four points whose components stay unset until the owner writes them.
    BezierCurve();

    // The point K(s), from the cubic Bernstein weights.
    CVector3 Evaluate(double s) const;
    // dK/ds, not normalised; callers normalise it when they need a direction.
    CVector3 Derivative(double s) const;

    std::vector<CVector3> m_controlPoints;
};
