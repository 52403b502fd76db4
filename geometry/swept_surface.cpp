/*
 * Sweeps the cross-section along the trajectory. The section is sampled once, before the loop;
 * each station then builds its frame and carries the samples through it into its own stretch of
 * the flat arrays.
 */
#include "geometry/swept_surface.h"

#include <cstddef>

Matrix4 StationFrame(const BezierCurve& trajectory, double s) {
    const CVector3 p = trajectory.Evaluate(s);
    CVector3 t = trajectory.Derivative(s);
    t.Normalize();
    // For T = (0, 1, 0) this is (1, 0, 0). A tangent along world z would make the product zero and
    // N non-finite.
    CVector3 n = Cross(t, CVector3(0, 0, 1));
    n.Normalize();
    // Written column by column: N, world z, world y, then the origin K(s).
    return Matrix4{{n.x, n.y, n.z, 0, 0, 0, 1, 0, 0, 1, 0, 0, p.x, p.y, p.z, 1}};
}

void BuildSweptSurface(const BezierCurve& trajectory, const BSplineCurve& section,
                       SweptSurface* surface) {
    const int ringSize = kSectionSamplesPerUnit * section.m_count + 1;
    surface->ringSize = ringSize;
    surface->positions.resize(static_cast<std::size_t>(kSweepStations) * ringSize);
    surface->normals.resize(static_cast<std::size_t>(kSweepStations) * ringSize);
    // The section is the same at every station: sample it once.
    SampleSection(section, &surface->section);
    const std::vector<CVector3>& points = surface->section.points;
    const std::vector<CVector3>& sectionNormals = surface->section.normals;

    for (int i = 0; i < kSweepStations; ++i) {
        const Matrix4 frame = StationFrame(trajectory, StationParameter(i));
        // Ring i begins at i * ringSize: with 41 samples, station 2 begins at 82.
        CVector3* positions = &surface->positions[static_cast<std::size_t>(i) * ringSize];
        CVector3* normals = &surface->normals[static_cast<std::size_t>(i) * ringSize];
        for (int j = 0; j < ringSize; ++j) {
            const CVector3& q = points[j];
            const CVector3& n = sectionNormals[j];
            // A point goes through the frame with w = 1, a direction with w = 0.
            const Vector4 w = Multiply(frame, Vector4{q.x, q.y, q.z, 1});
            const Vector4 wn = Multiply(frame, Vector4{n.x, n.y, n.z, 0});
            positions[j] = CVector3(w.x, w.y, w.z);
            normals[j] = CVector3(wn.x, wn.y, wn.z);
        }
    }
}
