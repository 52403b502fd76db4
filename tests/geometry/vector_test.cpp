/*
 * Checks the vector arithmetic and the 4x4 matrix-vector product against values worked out by
 * hand, plus a sweep of random samples for the cross product. Vector results mostly go through one
 * componentwise comparison helper, while exact equality is kept for cases whose arithmetic
 * involves no rounding. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "geometry/matrix4.h"
#include "geometry/vector3.h"

namespace {

// Tolerates a few units in the last place per component, so an expected 0 leaves practically no
// slack and a NaN fails. The checks are non-fatal: one call can report all three components.
void ExpectNear(const CVector3& expected, const CVector3& actual, const char* what) {
    EXPECT_DOUBLE_EQ(expected.x, actual.x) << what << ": x";
    EXPECT_DOUBLE_EQ(expected.y, actual.y) << what << ": y";
    EXPECT_DOUBLE_EQ(expected.z, actual.z) << what << ": z";
}

TEST(VectorTest, CrossProductOfBasisVectorsIsRightHanded) {
    struct Row {
        const char* name;
        CVector3 a, b, expected;
    };
    const Row rows[] = {
        {"x cross y", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"z cross x", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"y cross z", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"y cross x", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"parallel", {2, 4, 6}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectNear(row.expected, Cross(row.a, row.b), row.name);
    }
}

TEST(VectorTest, CrossProductIsPerpendicularToBothOperands) {
    // The fixed seed repeats the same samples on every run of a build, so the sample number in a
    // failure can be replayed.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    for (int k = 0; k < 1000; ++k) {
        const CVector3 a(coordinate(random), coordinate(random), coordinate(random));
        const CVector3 b(coordinate(random), coordinate(random), coordinate(random));
        const CVector3 c = Cross(a, b);
        // Rounding error grows with the operands, so the tolerance does too: two vectors of length
        // 10 get 1e-10.
        const double scale = a.Length() * b.Length() * 1e-12;
        EXPECT_NEAR(0.0, c.x * a.x + c.y * a.y + c.z * a.z, scale) << "sample " << k;
        EXPECT_NEAR(0.0, c.x * b.x + c.y * b.y + c.z * b.z, scale) << "sample " << k;
        // The sweep builds its station axis as T x (0, 0, 1) and relies on it being (T.y, -T.x, 0).
        const CVector3 n = Cross(a, CVector3(0, 0, 1));
        // Exact comparison holds because the products are only by 0 and 1: x is a.y * 1 - a.z * 0.
        // A negative zero in z still equals 0.0.
        EXPECT_EQ(a.y, n.x) << "sample " << k;
        EXPECT_EQ(-a.x, n.y) << "sample " << k;
        EXPECT_EQ(0.0, n.z) << "sample " << k;
    }
}

TEST(VectorTest, SumDifferenceAndScalingWorkComponentwise) {
    const CVector3 a(1, 2, 3);
    const CVector3 b(-4, 0.5, 8);
    ExpectNear({-3, 2.5, 11}, a + b, "sum");
    ExpectNear({5, 1.5, -5}, a - b, "difference");
    ExpectNear({2.5, 5, 7.5}, a * 2.5, "scaling");
}

TEST(VectorTest, LengthAndNormalize) {
    CVector3 v(3, 4, 0);
    EXPECT_DOUBLE_EQ(5.0, v.Length());
    v.Normalize();
    ExpectNear({0.6, 0.8, 0}, v, "(3, 4, 0) normalised");
    EXPECT_DOUBLE_EQ(1.0, v.Length());
}

TEST(VectorTest, NormalizingTheZeroVectorGivesNonFiniteComponents) {
    CVector3 v(0, 0, 0);
    v.Normalize();
    EXPECT_FALSE(std::isfinite(v.x));
    EXPECT_FALSE(std::isfinite(v.y));
    EXPECT_FALSE(std::isfinite(v.z));
    // And they flow on through later arithmetic without a trap.
    const CVector3 moved = CVector3(1, 1, 1) + v * 2.0;
    // Stricter than the checks above: an infinite v.x would make this sum infinite, not NaN.
    EXPECT_TRUE(std::isnan(moved.x));
}

TEST(Matrix4Test, MultiplyByIdentityAndTranslation) {
    Matrix4 identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const Vector4 v{1.5, -2, 3.25, 1};
    const Vector4 same = Multiply(identity, v);
    EXPECT_EQ(v.x, same.x);
    EXPECT_EQ(v.y, same.y);
    EXPECT_EQ(v.z, same.z);
    EXPECT_EQ(v.w, same.w);

    Matrix4 translation = identity;
    // Entries 12 to 14 are the fourth column, which is multiplied by w: x becomes 1 + 10 * 1 = 11
    // for a position, but stays 1 for a direction with w = 0.
    translation.m[12] = 10;
    translation.m[13] = 20;
    translation.m[14] = 30;
    const Vector4 position = Multiply(translation, Vector4{1, 2, 3, 1});
    EXPECT_DOUBLE_EQ(11, position.x) << "position";
    EXPECT_DOUBLE_EQ(22, position.y) << "position";
    EXPECT_DOUBLE_EQ(33, position.z) << "position";
    EXPECT_DOUBLE_EQ(1, position.w) << "position";
    const Vector4 direction = Multiply(translation, Vector4{1, 2, 3, 0});
    EXPECT_DOUBLE_EQ(1, direction.x) << "direction";
    EXPECT_DOUBLE_EQ(2, direction.y) << "direction";
    EXPECT_DOUBLE_EQ(3, direction.z) << "direction";
    EXPECT_DOUBLE_EQ(0, direction.w) << "direction";
}

TEST(Matrix4Test, MultiplyIsColumnMajor) {
    // Element (row r, column c) is m[4c + r]: a matrix whose only non-zero entry is (row 0,
    // column 2) moves v.z into the result's x.
    Matrix4 m{};
    m.m[4 * 2 + 0] = 5;
    // The distinct components show which one was picked: 5 * 3 = 15 in x, whereas a row-major
    // reading would put 5 * 1 = 5 in z.
    const Vector4 r = Multiply(m, Vector4{1, 2, 3, 4});
    EXPECT_EQ(15, r.x);
    EXPECT_EQ(0, r.y);
    EXPECT_EQ(0, r.z);
    EXPECT_EQ(0, r.w);
}

}  // namespace
