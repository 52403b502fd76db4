/*
 * Checks the cubic Bézier curve against results obtained in other ways: hand-worked values, de
 * Casteljau's construction and central differences of its own points. A last test fixes what
 * happens when two end control points coincide. Each random test seeds its own generator with a
 * constant, so its polygons do not depend on which other tests ran. Tolerances are absolute and
 * suit coordinates within 10 of the origin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/bezier_curve.h"
#include "geometry/curve_model.h"

namespace {

// Spells the points out instead of taking them from GetCurveModel(), so edits to the shared model
// cannot change the expected values below.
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
    // At s = 0.5 the weights are 1/8, 3/8, 3/8, 1/8, so x = (0 + 9 + 6 + 1) / 8 = 2 and y = (0 + 6
    // + 12 + 6) / 8 = 3. The end derivatives are 3(P1 - P0) = (9, 6) and 3(P3 - P2) = (-3, 6).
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
        // With z = 0 in every control point there is nothing to round, so z is compared exactly.
        EXPECT_EQ(0.0, p.z) << "K(" << row.s << ").z";
        EXPECT_DOUBLE_EQ(row.derivative.x, d.x) << "K'(" << row.s << ").x";
        EXPECT_DOUBLE_EQ(row.derivative.y, d.y) << "K'(" << row.s << ").y";
        EXPECT_EQ(0.0, d.z) << "K'(" << row.s << ").z";
    }
}

// De Casteljau's construction, an algorithm independent of the Bernstein weights Evaluate uses:
// repeated linear interpolation of the control polygon. Its last level gives the point, and
// three times the difference of its two level-2 points gives the derivative.
void DeCasteljau(const std::vector<CVector3>& p, double s, CVector3* point, CVector3* derivative) {
    const auto lerp = [s](const CVector3& a, const CVector3& b) { return a * (1 - s) + b * s; };
    const CVector3 a = lerp(p[0], p[1]), b = lerp(p[1], p[2]), c = lerp(p[2], p[3]);
    // On the default trajectory at s = 0.5, a = (1.5, 1), b = (2.5, 3) and c = (1.5, 5), so d =
    // (2, 2) and e = (2, 4). That yields the point (2, 3) and the derivative 3(e - d) = (0, 6).
    const CVector3 d = lerp(a, b), e = lerp(b, c);
    *point = lerp(d, e);
    *derivative = (e - d) * 3.0;
}

// Over 1,000 random polygons and 1,000 parameters each (both ends included), the curve agrees
// with de Casteljau's construction, lies in its control points' bounding box (a Bézier point is
// a convex combination of them), starts exactly at P0 and ends exactly at P3.
TEST(BezierCurveTest, RandomCurvesAgreeWithDeCasteljauStayInTheHullAndMeetTheirEnds) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    const int kPolygons = 1000, kParameters = 1000;
    for (int polygon = 0; polygon < kPolygons; ++polygon) {
        BezierCurve curve;
        for (CVector3& p : curve.m_controlPoints) {
            p = CVector3(coordinate(random), coordinate(random), coordinate(random));
        }
        const std::vector<CVector3>& p = curve.m_controlPoints;
        CVector3 low = p[0], high = p[0];
        for (const CVector3& q : p) {
            low = CVector3(std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z));
            high = CVector3(std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z));
        }
        const CVector3 start = curve.Evaluate(0.0), end = curve.Evaluate(1.0);
        // Compared without a tolerance: the end weights must come out as exactly 1 and 0, not
        // merely close.
        ASSERT_TRUE(start.x == p[0].x && start.y == p[0].y && start.z == p[0].z)
            << "polygon " << polygon << ": K(0) is not exactly P0";
        ASSERT_TRUE(end.x == p[3].x && end.y == p[3].y && end.z == p[3].z)
            << "polygon " << polygon << ": K(1) is not exactly P3";
        for (int k = 0; k < kParameters; ++k) {
            // Dividing by 999 puts k = 0 and k = 999 exactly on the two ends.
            const double s = k / static_cast<double>(kParameters - 1);
            CVector3 expected, expectedDerivative;
            DeCasteljau(p, s, &expected, &expectedDerivative);
            const CVector3 point = curve.Evaluate(s);
            const CVector3 derivative = curve.Derivative(s);
            // A not-a-number error is caught too, because the check below demands that the error
            // be less than the limit.
            const double error = (point - expected).Length();
            const double derivativeError = (derivative - expectedDerivative).Length();
            // The slack of 1e-12 allows for rounding when a point lies on a face of the box.
            const bool inHull = point.x >= low.x - 1e-12 && point.x <= high.x + 1e-12 &&
                                point.y >= low.y - 1e-12 && point.y <= high.y + 1e-12 &&
                                point.z >= low.z - 1e-12 && point.z <= high.z + 1e-12;
            // Reporting only failures keeps a million checks fast.
            if (!(error < 1e-12 && derivativeError < 1e-11 && inHull)) {
                // FAIL() returns from the test, so only the first bad parameter is reported.
                FAIL() << "polygon " << polygon << ", s = " << s << ": point off by " << error
                       << ", derivative off by " << derivativeError
                       << (inHull ? "" : ", outside the control points' bounding box");
            }
        }
    }
}

// The derivative also matches a central difference of the points.
TEST(BezierCurveTest, DerivativeMatchesDifferencesOfPoints) {
    std::mt19937 random(13);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    for (int polygon = 0; polygon < 1000; ++polygon) {
        BezierCurve curve;
        for (CVector3& p : curve.m_controlPoints) {
            p = CVector3(coordinate(random), coordinate(random), coordinate(random));
        }
        const double s = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        // The method's own error shrinks with h squared, while rounding error grows as h shrinks.
        // At 1e-6 both stay far below the 1e-5 allowed. When s lies within h of an end, one of the
        // two points is taken slightly outside [0, 1].
        const double h = 1e-6;
        const CVector3 difference = (curve.Evaluate(s + h) - curve.Evaluate(s - h)) * (0.5 / h);
        const CVector3 derivative = curve.Derivative(s);
        EXPECT_NEAR(difference.x, derivative.x, 1e-5) << "polygon " << polygon << " s " << s;
        EXPECT_NEAR(difference.y, derivative.y, 1e-5) << "polygon " << polygon << " s " << s;
        EXPECT_NEAR(difference.z, derivative.z, 1e-5) << "polygon " << polygon << " s " << s;
    }
}

// With P1 on P0 the derivative at s = 0, 3(P1 - P0), is exactly zero. Normalize() then computes 0
// / 0, which is why x is expected to be not-a-number rather than infinite.
TEST(BezierCurveTest, CoincidentEndPointsGiveAZeroTangentThatNormalisesToNonFinite) {
    BezierCurve curve = DefaultTrajectory();
    curve.m_controlPoints[1] = curve.m_controlPoints[0];
    CVector3 tangent = curve.Derivative(0.0);
    EXPECT_EQ(0.0, tangent.Length());
    tangent.Normalize();
    EXPECT_TRUE(std::isnan(tangent.x));
}

}  // namespace
