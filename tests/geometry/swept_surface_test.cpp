/*
 * Checks the sweep from its parts up to the finished surface. The section samples and station
 * frames are tested by their geometric properties, and the rings are then rebuilt from those same
 * functions and compared bit for bit. The default surface is also compared with positions worked
 * out by hand, and a last test confines non-finite values to the station that causes them. Each
 * test builds its own CurveModel instead of calling GetCurveModel(), so randomised points never
 * reach another test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "geometry/curve_model.h"
#include "geometry/swept_surface.h"

namespace {

// Compares representations, so even a last-digit difference or a changed sign of zero counts as a
// mismatch.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

double Dot(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// One non-finite component is enough to make the whole vector count as non-finite.
bool IsFinite(const CVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Moves the points but keeps their number, so rings stay at 41 samples. Leaving z at 0 keeps the
// trajectory horizontal and the section in its plane, which the unit-length and perpendicularity
// checks below need: a z component would be dropped from the section normal.
void Randomise(CurveModel* model, std::mt19937& random) {
    std::uniform_real_distribution<double> coordinate(-9.0, 9.0);
    for (CVector3& p : model->bezier.m_controlPoints) {
        p = CVector3(coordinate(random), coordinate(random), 0);
    }
    for (CVector3& p : model->bspline.m_controlPoints) {
        p = CVector3(coordinate(random), coordinate(random), 0);
    }
}

// Every ring is the section's samples carried through its station's frame, positions as points
// and normals as directions, to the very bit: the sweep samples the section once and reuses it.
TEST(SweptSurfaceTest, EveryRingIsTheSectionCarriedThroughItsStationFrame) {
    std::mt19937 random(29);
    for (int polygon = 0; polygon < 10; ++polygon) {
        CurveModel model;
        // Polygon 0 keeps the default control points, so the known shape is covered as well as the
        // random ones.
        if (polygon > 0) {
            Randomise(&model, random);
        }
        SweptSurface surface;
        BuildSweptSurface(model.bezier, model.bspline, &surface);
        // Four control points at ten samples each, plus the closing one: 10 * 4 + 1 = 41.
        ASSERT_EQ(41, surface.ringSize);
        SectionSamples section;
        SampleSection(model.bspline, &section);
        for (int i = 0; i < kSweepStations; ++i) {
            // The same division as StationParameter(i), since kSweepStations - 1 is 50; a
            // parameter that rounded differently could break the comparison of bits.
            const Matrix4 frame = StationFrame(model.bezier, i / 50.0);
            for (int j = 0; j <= 40; ++j) {
                const CVector3& q = section.points[j];
                const CVector3& n = section.normals[j];
                const Vector4 w = Multiply(frame, Vector4{q.x, q.y, q.z, 1});
                const Vector4 wn = Multiply(frame, Vector4{n.x, n.y, n.z, 0});
                const CVector3& position = surface.Position(i, j);
                const CVector3& normal = surface.Normal(i, j);
                // Joined into one flag so that each sample costs a single assertion; there are 10
                // * 51 * 41 = 20,910 samples.
                const bool same = SameBits(w.x, position.x) && SameBits(w.y, position.y) &&
                                  SameBits(w.z, position.z) && SameBits(wn.x, normal.x) &&
                                  SameBits(wn.y, normal.y) && SameBits(wn.z, normal.z);
                ASSERT_TRUE(same) << "polygon " << polygon << ", station " << i << ", sample " << j;
            }
        }
    }
}

// The section's samples: C(j / 10) for j = 0 .. 10n, and at each a unit normal perpendicular to
// the curve, on the right of the direction of travel (the tangent turned clockwise).
TEST(SectionSamplesTest, UnitNormalsOnTheRightOfTheDirectionOfTravel) {
    std::mt19937 random(37);
    for (int polygon = 0; polygon < 50; ++polygon) {
        CurveModel model;
        if (polygon > 0) {
            Randomise(&model, random);
        }
        SectionSamples samples;
        SampleSection(model.bspline, &samples);
        ASSERT_EQ(41u, samples.points.size());
        ASSERT_EQ(41u, samples.normals.size());
        for (int j = 0; j <= 40; ++j) {
            const std::string where =
                "polygon " + std::to_string(polygon) + ", sample " + std::to_string(j);
            const CVector3 expected = model.bspline.Evaluate(j / 10.0);
            EXPECT_TRUE(SameBits(expected.x, samples.points[j].x) &&
                        SameBits(expected.y, samples.points[j].y))
                << where;
            // Left at its full length, unlike the one SampleSection normalises, so the tolerance
            // for the dot product is scaled by that length.
            const CVector3 tangent = model.bspline.Derivative(j / 10.0);
            const CVector3& n = samples.normals[j];
            EXPECT_NEAR(1.0, n.Length(), 1e-12) << where;
            EXPECT_NEAR(0.0, Dot(n, tangent), 1e-9 * tangent.Length()) << where;
            // Turned clockwise: tangent x normal points down the z axis.
            EXPECT_LT(Cross(tangent, n).z, 0.0) << where;
            // Exact, because SampleSection writes the constant 0.0 here instead of computing it.
            EXPECT_EQ(0.0, n.z) << where;
        }
    }
}

// The section's plane axes, N and world z, are orthonormal and N is perpendicular to the
// trajectory. (The third column, world y, only ever carries the section's z = 0.)
TEST(SweptSurfaceTest, StationFramesAreOrthonormalAndPerpendicularToTheTrajectory) {
    std::mt19937 random(31);
    for (int polygon = 0; polygon < 50; ++polygon) {
        CurveModel model;
        Randomise(&model, random);
        for (int i = 0; i < kSweepStations; ++i) {
            const std::string where =
                "polygon " + std::to_string(polygon) + ", station " + std::to_string(i);
            const Matrix4 f = StationFrame(model.bezier, i / 50.0);
            // In column-major order the first column is m[0] to m[2] and the second m[4] to m[6];
            // m[3] and m[7] are their w entries.
            const CVector3 columns[2] = {{f.m[0], f.m[1], f.m[2]}, {f.m[4], f.m[5], f.m[6]}};
            for (int a = 0; a < 2; ++a) {
                for (int b = 0; b < 2; ++b) {
                    // Covers both properties at once: a column with itself must give 1 (unit
                    // length), two different columns 0 (perpendicular).
                    EXPECT_NEAR(a == b ? 1.0 : 0.0, Dot(columns[a], columns[b]), 1e-12)
                        << where << ", columns " << a << " and " << b;
                }
            }
            const CVector3 tangent = model.bezier.Derivative(i / 50.0);
            EXPECT_NEAR(0.0, Dot(columns[0], tangent), 1e-9 * tangent.Length()) << where;
            // Exactly zero, since both terms of the cross product's z component are multiplied by
            // a zero of (0, 0, 1).
            EXPECT_EQ(0.0, columns[0].z) << where << ": N is horizontal";
            const CVector3 p = model.bezier.Evaluate(i / 50.0);
            // Exact as well: the frame stores the evaluated point as its translation without
            // further arithmetic.
            EXPECT_EQ(p.x, f.m[12]) << where;
            EXPECT_EQ(p.y, f.m[13]) << where;
        }
    }
}

TEST(SweptSurfaceTest, TheDefaultSurfaceSitsWhereTheCurvesSay) {
    const CurveModel model;
    SweptSurface surface;
    BuildSweptSurface(model.bezier, model.bspline, &surface);
    struct Row {
        const char* name;
        int station;
        CVector3 point, n;
    };
    // N is (T.y, -T.x, 0). At station 0 the derivative (9, 6) has length sqrt(117), giving (6, -9)
    // / sqrt(117); at station 50 the derivative (-3, 6) gives (6, 3) / sqrt(45).
    const Row rows[] = {
        {"station 0", 0, {0, 0, 0}, CVector3(6, -9, 0) * (1 / std::sqrt(117.0))},
        {"station 50", 50, {1, 6, 0}, CVector3(6, 3, 0) * (1 / std::sqrt(45.0))},
    };
    for (const Row& row : rows) {
        // The section's sample at t = 0 is (8/3, 2): it lands at P + (8/3) N + (0, 0, 2).
        const CVector3 expected = row.point + row.n * (8.0 / 3) + CVector3(0, 0, 2);
        const CVector3& v = surface.Position(row.station, 0);
        EXPECT_NEAR(expected.x, v.x, 1e-12) << row.name;
        EXPECT_NEAR(expected.y, v.y, 1e-12) << row.name;
        EXPECT_NEAR(expected.z, v.z, 1e-12) << row.name;
        // Sample 40 is t = 4, where the closed section returns to t = 0, so it must coincide with
        // sample 0.
        const CVector3& closing = surface.Position(row.station, 40);
        EXPECT_NEAR(v.x, closing.x, 1e-12) << row.name << ": the ring closes";
        EXPECT_NEAR(v.y, closing.y, 1e-12) << row.name << ": the ring closes";
    }
    for (int i = 0; i < kSweepStations; ++i) {
        const CVector3 p = model.bezier.Evaluate(i / 50.0);
        for (int j = 0; j < surface.ringSize; ++j) {
            // The frame sends the section's y to world z and the trajectory has z = 0, so the sign
            // of q.y decides on which side of the plane the vertex lies.
            const CVector3 q = model.bspline.Evaluate(j / 10.0);
            const CVector3& v = surface.Position(i, j);
            const CVector3& normal = surface.Normal(i, j);
            const std::string where =
                "station " + std::to_string(i) + ", sample " + std::to_string(j);
            // Above the editor's x axis is above the trajectory's plane.
            EXPECT_EQ(q.y > 0, v.z > 0) << where;
            EXPECT_NEAR(1.0, normal.Length(), 1e-12) << where;
            // The default section runs counter-clockwise around its origin, so its right-hand
            // normals point away from the trajectory.
            EXPECT_GT(Dot(normal, v - p), 0.0) << where;
        }
    }
}

// K'(0) is 3(P1 - P0) and K'(1) is 3(P3 - P2), so merging either pair zeroes the tangent at that
// end alone. The resulting not-a-number N spreads to the whole ring, because multiplying it by any
// section coordinate, even zero, is again not-a-number.
TEST(SweptSurfaceTest, AVanishingTangentLeavesOnlyItsOwnRingNonFinite) {
    struct Row {
        const char* name;
        int moved, onto, station;
    };
    const Row rows[] = {
        {"P1 onto P0: the first station", 1, 0, 0},
        {"P2 onto P3: the last station", 2, 3, 50},
    };
    for (const Row& row : rows) {
        CurveModel model;
        model.bezier.m_controlPoints[row.moved] = model.bezier.m_controlPoints[row.onto];
        SweptSurface surface;
        BuildSweptSurface(model.bezier, model.bspline, &surface);
        for (int i = 0; i < kSweepStations; ++i) {
            for (int j = 0; j < surface.ringSize; ++j) {
                // Checks both directions: the affected ring must be non-finite throughout, and
                // every vertex of the other 50 rings must be finite.
                EXPECT_EQ(i != row.station, IsFinite(surface.Position(i, j)))
                    << row.name << ", station " << i << ", sample " << j;
            }
        }
    }
}

}  // namespace
