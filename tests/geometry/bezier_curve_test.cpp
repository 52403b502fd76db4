#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/bezier_curve.h"
#include "geometry/curve_model.h"

namespace {

BezierCurve DefaultTrajectory() {
    BezierCurve curve;
    curve.m_controlPoints = {{0, 0, 0}, {3, 2, 0}, {2, 4, 0}, {1, 6, 0}};
    return curve;
}

TEST(BezierCurveTest, ValuesOfTheDefaultTrajectory) {
    struct Row {
        const char* name;
        double s;
        CVector3 point, derivative;
    };
    const Row rows[] = {
        {"start", 0.0, {0, 0, 0}, {9, 6, 0}},
        {"middle", 0.5, {2, 3, 0}, {0, 6, 0}},
        {"end", 1.0, {1, 6, 0}, {-3, 6, 0}},
    };
    const BezierCurve curve = DefaultTrajectory();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CVector3 p = curve.Evaluate(row.s);
        const CVector3 d = curve.Derivative(row.s);
        EXPECT_DOUBLE_EQ(row.point.x, p.x) << "K(" << row.s << ").x";
        EXPECT_DOUBLE_EQ(row.point.y, p.y) << "K(" << row.s << ").y";
        EXPECT_EQ(0.0, p.z) << "K(" << row.s << ").z";
        EXPECT_DOUBLE_EQ(row.derivative.x, d.x) << "K'(" << row.s << ").x";
        EXPECT_DOUBLE_EQ(row.derivative.y, d.y) << "K'(" << row.s << ").y";
        EXPECT_EQ(0.0, d.z) << "K'(" << row.s << ").z";
    }
}

// A Bézier point is a convex combination of its control points, so it lies in their bounding
// box; and the derivative matches a central difference of the points.
TEST(BezierCurveTest, PointsLieInTheControlHullAndDerivativeMatchesDifferences) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    for (int polygon = 0; polygon < 1000; ++polygon) {
        BezierCurve curve;
        for (CVector3& p : curve.m_controlPoints) {
            p = CVector3(coordinate(random), coordinate(random), coordinate(random));
        }
        const double s = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        const CVector3 point = curve.Evaluate(s);
        const double coords[3] = {point.x, point.y, point.z};
        for (int axis = 0; axis < 3; ++axis) {
            double low = 1e300, high = -1e300;
            for (const CVector3& p : curve.m_controlPoints) {
                const double c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
                low = std::min(low, c);
                high = std::max(high, c);
            }
            EXPECT_GE(coords[axis], low - 1e-12) << "polygon " << polygon << " axis " << axis;
            EXPECT_LE(coords[axis], high + 1e-12) << "polygon " << polygon << " axis " << axis;
        }
        const double h = 1e-6;
        const CVector3 difference = (curve.Evaluate(s + h) - curve.Evaluate(s - h)) * (0.5 / h);
        const CVector3 derivative = curve.Derivative(s);
        EXPECT_NEAR(difference.x, derivative.x, 1e-5) << "polygon " << polygon << " s " << s;
        EXPECT_NEAR(difference.y, derivative.y, 1e-5) << "polygon " << polygon << " s " << s;
        EXPECT_NEAR(difference.z, derivative.z, 1e-5) << "polygon " << polygon << " s " << s;
    }
}

TEST(BezierCurveTest, CoincidentEndPointsGiveAZeroTangentThatNormalisesToNonFinite) {
    BezierCurve curve = DefaultTrajectory();
    curve.m_controlPoints[1] = curve.m_controlPoints[0];
    CVector3 tangent = curve.Derivative(0.0);
    EXPECT_EQ(0.0, tangent.Length());
    tangent.Normalize();
    EXPECT_TRUE(std::isnan(tangent.x));
}

}  // namespace
