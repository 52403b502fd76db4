#pragma once

#include <vector>

#include "geometry/bezier_curve.h"
#include "geometry/bspline_curve.h"
#include "geometry/curve_sampling.h"
#include "geometry/matrix4.h"
#include "geometry/vector3.h"

// The geometry of the generalised cylinder: the closed cross-section C(t) placed at 51 stations
// along the trajectory K(s), each time in the plane perpendicular to the trajectory.
//
// At station i (s = i / 50, StationParameter) the frame has the section's x axis along the
// horizontal normal N = T x (0, 0, 1) (T the unit tangent), its y axis along world z and its z axis
// (the section has z = 0) along world y, and its origin at K(s). A ring holds the section's samples
// (SampleSection: t = j / 10 for j = 0 .. 10n), so its last vertex repeats the first. Vertex
// normals are the section's in-plane normals carried through the frame as directions; they are
// not re-normalised, and no normal is computed across stations.
//
// Where the trajectory's tangent vanishes (coincident control points at an end) that station's
// frame, and so its whole ring, is not finite; where the section's does, that sample's normal.
struct SweptSurface {
    const CVector3& Position(int station, int sample) const {
        return positions[station * ringSize + sample];
    }
    const CVector3& Normal(int station, int sample) const {
        return normals[station * ringSize + sample];
    }

    int ringSize = 0;                 // 10n + 1
    std::vector<CVector3> positions;  // ring after ring, kSweepStations rings of ringSize
    std::vector<CVector3> normals;
    SectionSamples section;  // the section's own samples, the same at every station
};

// The frame of the station at trajectory parameter s, column-major.
Matrix4 StationFrame(const BezierCurve& trajectory, double s);

// Fills `surface` with every ring of the sweep; its arrays are reused from call to call.
void BuildSweptSurface(const BezierCurve& trajectory, const BSplineCurve& section,
                       SweptSurface* surface);
