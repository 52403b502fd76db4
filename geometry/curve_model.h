#pragma once

#include "geometry/bezier_curve.h"
#include "geometry/bspline_curve.h"

// CurveModel: the one store of both curves, shared by the two editors (which write control
// points while the user drags) and all three views (which read it afresh in every frame).
// Point counts never change once the model exists; an edit assigns a whole CVector3.
struct CurveModel {
    CurveModel();

    BezierCurve bezier;    // the trajectory K(s)
    BSplineCurve bspline;  // the closed cross-section C(t), four control points
};

// The process-wide model, created with the default control points on first use and never freed.
// If creating it throws (out of memory), nothing is kept and the next call tries again.
CurveModel* GetCurveModel();
