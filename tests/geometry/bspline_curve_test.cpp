/*
 * Checks the closed uniform cubic B-spline against known values, an explicit polynomial form and
 * the curve's own recurrence DeBoorPoint. The comparison with the polynomial form allows rounding
 * differences, while the one with the recurrence demands identical bits. Further tests cover the
 * places where control point indices wrap round and where the tangent vanishes. Random curves draw
 * from a generator that each test seeds with a constant and passes by reference, so successive
 * curves within a test differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geometry/bspline_curve.h"

namespace {

BSplineCurve DefaultCrossSection() {
    BSplineCurve curve(4);
    curve.m_controlPoints = {{3, -2, 0}, {4, 3, 0}, {-3, 2, 0}, {-4, -3, 0}};
    return curve;
}

// Advances the caller's generator. Taking it by value would hand every call the same state and so
// the same points.
BSplineCurve RandomCurve(int n, std::mt19937& random) {
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    BSplineCurve curve(n);
    for (CVector3& p : curve.m_controlPoints) {
        p = CVector3(coordinate(random), coordinate(random), coordinate(random));
    }
    return curve;
}

// Stricter than ==, which treats 0.0 and -0.0 as equal, and usable on a not-a-number value, which
// == never matches even with itself.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Uses non-fatal checks so that all three components are reported; a caller that wants to stop has
// to look at HasFailure().
void ExpectSameBits(const CVector3& expected, const CVector3& actual, const std::string& what) {
    EXPECT_TRUE(SameBits(expected.x, actual.x))
        << what << ": x " << expected.x << " vs " << actual.x;
    EXPECT_TRUE(SameBits(expected.y, actual.y))
        << what << ": y " << expected.y << " vs " << actual.y;
    EXPECT_TRUE(SameBits(expected.z, actual.z))
        << what << ": z " << expected.z << " vs " << actual.z;
}

// The closed form of the uniform cubic B-spline: with k = floor(t) and u = t - k,
// C(t) = sum over j of P[(k + j) mod n] b_j(u).
CVector3 ClosedForm(const BSplineCurve& curve, double t) {
    const int n = curve.m_count;
    const int k = static_cast<int>(std::floor(t));
    const double u = t - k;
    // The four weights sum to 1. At u = 0 they are 1/6, 4/6, 1/6 and 0, so for the default section
    // C(0).x = (3 + 4 * 4 - 3) / 6 = 8/3.
    const double b[4] = {(1 - u) * (1 - u) * (1 - u) / 6, (3 * u * u * u - 6 * u * u + 4) / 6,
                         (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, u * u * u / 6};
    CVector3 sum(0, 0, 0);
    for (int j = 0; j < 4; ++j) {
        // The inner remainder can be negative in C++, so n is added before the second one: k + j =
        // -1 with n = 4 gives -1, then 3. At t = 4, k + j = 4 wraps to point 0.
        sum = sum + curve.m_controlPoints[((k + j) % n + n) % n] * b[j];
    }
    return sum;
}

// Uses the same segment and index wrapping as ClosedForm, with each weight replaced by its
// derivative in u.
CVector3 ClosedFormDerivative(const BSplineCurve& curve, double t) {
    const int n = curve.m_count;
    const int k = static_cast<int>(std::floor(t));
    const double u = t - k;
    // These weights sum to 0, so moving the whole polygon leaves the derivative unchanged. At u =
    // 0 they are -1/2, 0, 1/2 and 0, which is (P2 - P0) / 2 on the first segment.
    const double b[4] = {-(1 - u) * (1 - u) / 2, (9 * u * u - 12 * u) / 6,
                         (-9 * u * u + 6 * u + 3) / 6, u * u / 2};
    CVector3 sum(0, 0, 0);
    for (int j = 0; j < 4; ++j) {
        sum = sum + curve.m_controlPoints[((k + j) % n + n) % n] * b[j];
    }
    return sum;
}

TEST(BSplineCurveTest, ValuesOfTheDefaultCrossSection) {
    struct Row {
        const char* name;
        double t;
        CVector3 point;
    };
    // At t = 0.5 the weights are 1/48, 23/48, 23/48 and 1/48, so x = (3 + 92 - 69 - 4) / 48 =
    // 22/48 and y = (-2 + 69 + 46 - 3) / 48 = 110/48.
    const Row rows[] = {
        {"t = 0", 0.0, {8.0 / 3, 2, 0}},
        {"t = 0.5", 0.5, {0.458333333333333333, 2.291666666666666667, 0}},
        {"t = 1", 1.0, {-2, 4.0 / 3, 0}},
        {"t = 2", 2.0, {-8.0 / 3, -2, 0}},
        {"t = 3", 3.0, {2, -4.0 / 3, 0}},
        {"t = 4 closes on t = 0", 4.0, {8.0 / 3, 2, 0}},
    };
    const BSplineCurve curve = DefaultCrossSection();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CVector3 p = curve.Evaluate(row.t);
        EXPECT_DOUBLE_EQ(row.point.x, p.x) << row.name;
        EXPECT_DOUBLE_EQ(row.point.y, p.y) << row.name;
        EXPECT_EQ(0.0, p.z) << row.name;
    }
    struct DerivativeRow {
        const char* name;
        double t;
        CVector3 derivative;
    };
    // With the default points, (P2 - P0) / 2 = (-6, 4) / 2 = (-3, 2) and (P3 - P1) / 2 = (-8, -6)
    // / 2 = (-4, -3).
    const DerivativeRow derivatives[] = {
        {"t = 0: (P2 - P0) / 2", 0.0, {-3, 2, 0}},
        {"t = 1: (P3 - P1) / 2", 1.0, {-4, -3, 0}},
        {"t = 4 equals t = 0", 4.0, {-3, 2, 0}},
    };
    for (const DerivativeRow& row : derivatives) {
        SCOPED_TRACE(row.name);
        const CVector3 d = curve.Derivative(row.t);
        EXPECT_DOUBLE_EQ(row.derivative.x, d.x) << row.name;
        EXPECT_DOUBLE_EQ(row.derivative.y, d.y) << row.name;
        EXPECT_EQ(0.0, d.z) << row.name;
    }
}

// The curve closes on itself exactly where the index computation wraps: at t = n every index
// the recursion reads has to come back into range after one subtraction.
TEST(BSplineCurveTest, ClosesOnItselfAtTEqualsN) {
    std::mt19937 random(3);
    for (int n : {4, 5, 6, 9}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const BSplineCurve curve = RandomCurve(n, random);
        const CVector3 start = curve.Evaluate(0.0);
        const CVector3 end = curve.Evaluate(n);
        // A tolerance is used because the two ends are evaluated at different parameters and may
        // round differently.
        EXPECT_NEAR(start.x, end.x, 1e-13);
        EXPECT_NEAR(start.y, end.y, 1e-13);
        EXPECT_NEAR(start.z, end.z, 1e-13);
        const CVector3 d0 = curve.Derivative(0.0);
        const CVector3 dn = curve.Derivative(n);
        EXPECT_NEAR(d0.x, dn.x, 1e-12);
        EXPECT_NEAR(d0.y, dn.y, 1e-12);
        EXPECT_NEAR(d0.z, dn.z, 1e-12);
    }
}

// Covers t from 0 to n inclusive in steps of 1/1000, so both the segment joins and the closing
// point are hit. The fatal checks end the test at the first mismatch instead of reporting
// thousands.
TEST(BSplineCurveTest, AgreesWithTheClosedFormOverADenseSweep) {
    std::mt19937 random(5);
    for (int n : {4, 5, 7, 12}) {
        for (int polygon = 0; polygon < 5; ++polygon) {
            const BSplineCurve curve = RandomCurve(n, random);
            for (int k = 0; k <= 1000 * n; ++k) {
                // Divided afresh for each k; adding 0.001 repeatedly would build up rounding error
                // and miss the exact integers.
                const double t = k / 1000.0;
                const std::string where = "n = " + std::to_string(n) + ", polygon " +
                                          std::to_string(polygon) + ", t = " + std::to_string(t);
                const CVector3 p = curve.Evaluate(t);
                const CVector3 expected = ClosedForm(curve, t);
                ASSERT_NEAR(expected.x, p.x, 1e-12) << where;
                ASSERT_NEAR(expected.y, p.y, 1e-12) << where;
                ASSERT_NEAR(expected.z, p.z, 1e-12) << where;
                const CVector3 d = curve.Derivative(t);
                const CVector3 expectedD = ClosedFormDerivative(curve, t);
                ASSERT_NEAR(expectedD.x, d.x, 1e-11) << where;
                ASSERT_NEAR(expectedD.y, d.y, 1e-11) << where;
                ASSERT_NEAR(expectedD.z, d.z, 1e-11) << where;
            }
        }
    }
}

// Evaluate() and Derivative() are unrolled; they must give the very doubles of the plain
// recurrence, not merely close ones, so the picture does not depend on which form ran.
TEST(BSplineCurveTest, UnrolledFormEqualsTheRecurrenceBitForBit) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n : {4, 5, 8}) {
        for (int polygon = 0; polygon < 20; ++polygon) {
            const BSplineCurve curve = RandomCurve(n, random);
            std::vector<double> ts;
            for (int k = 0; k <= 10 * n; ++k) {
                ts.push_back(k / 10.0);  // the samples the views take
            }
            for (int k = 0; k < 2000; ++k) {
                // Random parameters reach fractions that the regular grid above never produces.
                ts.push_back(unit(random) * n);
            }
            for (double t : ts) {
                const std::string where = "n = " + std::to_string(n) + ", polygon " +
                                          std::to_string(polygon) + ", t = " + std::to_string(t);
                // The recurrence is evaluated at x = t + 2. For t = 0.5, x = 2.5, so the point
                // comes from index 3 at level 3 and the derivative from indices 3 and 2 at level
                // 2. The casts truncate, which equals floor because x is at least 2.
                const double x = t + 2.0;
                const int i = static_cast<int>(x) + 1;
                ExpectSameBits(curve.DeBoorPoint(i, 3, x), curve.Evaluate(t), "point, " + where);
                const int a = static_cast<int>(x);
                const CVector3 derivative =
                    (curve.DeBoorPoint(a + 1, 2, x) - curve.DeBoorPoint(a, 2, x)) * 3.0;
                ExpectSameBits(derivative, curve.Derivative(t), "derivative, " + where);
                // The checks above do not stop the test, so without this return one broken formula
                // would be reported for every remaining parameter.
                if (HasFailure()) {
                    return;
                }
            }
        }
    }
}

// With n = 4 the tangent at an integer k is (P[k+2] - P[k]) / 2, so it vanishes exactly where
// those two points coincide.
TEST(BSplineCurveTest, TangentVanishesWhereOppositePointsCoincide) {
    struct Row {
        const char* name;
        int moved, onto;
        std::vector<double> zeroAt;
    };
    // P2 onto P0 cancels the tangent at k = 0 (P2 - P0), k = 2 (P4 wraps to P0, less P2) and k =
    // 4, which repeats k = 0. P3 onto P1 does so at k = 1 and k = 3.
    const Row rows[] = {
        {"P2 onto P0", 2, 0, {0, 2, 4}},
        {"P3 onto P1", 3, 1, {1, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BSplineCurve curve = DefaultCrossSection();
        curve.m_controlPoints[row.moved] = curve.m_controlPoints[row.onto];
        for (double t : row.zeroAt) {
            CVector3 tangent = curve.Derivative(t);
            EXPECT_EQ(0.0, tangent.Length()) << row.name << " at t = " << t;
            tangent.Normalize();
            // Accepts infinity as well as not-a-number, since callers depend only on the value
            // being non-finite.
            EXPECT_FALSE(std::isfinite(tangent.x)) << row.name << " at t = " << t;
        }
        // Guards against passing merely because the whole curve has collapsed: away from the
        // integers the tangent must still have length.
        EXPECT_GT(curve.Derivative(0.5).Length(), 0.0) << row.name << " between the samples";
    }
}

}  // namespace
