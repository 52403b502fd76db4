#pragma once

#include <vector>

#include "geometry/bspline_curve.h"
#include "geometry/vector3.h"

// How finely the views sample the two curves, and the cross-section's samples with their normals,
// which the cross-section editor draws and the sweep carries to every station.

// The trajectory line (in its editor and in the 3D view) runs through K(i / 100), i = 0 .. 100.
constexpr int kTrajectorySamples = 101;
// The sweep places the cross-section at K(i / 50), i = 0 .. 50.
constexpr int kSweepStations = 51;
// The cross-section is sampled at t = j / 10, j = 0 .. 10n: ten samples per segment, and the last
// repeats the first because the curve is closed.
constexpr int kSectionSamplesPerUnit = 10;

// The parameter of trajectory sample i and of station i.
inline double TrajectorySampleParameter(int i) {
    return i / static_cast<double>(kTrajectorySamples - 1);
}
inline double StationParameter(int i) {
    return i / static_cast<double>(kSweepStations - 1);
}

// The cross-section's samples C(j / 10), j = 0 .. 10n, and at each its unit normal (D.y, -D.x, 0),
// D the unit derivative: the tangent turned clockwise, so it points outwards for a
// counter-clockwise section. Where the derivative vanishes the normal is not finite.
struct SectionSamples {
    std::vector<CVector3> points;
    std::vector<CVector3> normals;
};

// Fills `samples` (10n + 1 of each); its arrays are reused from call to call.
void SampleSection(const BSplineCurve& section, SectionSamples* samples);
