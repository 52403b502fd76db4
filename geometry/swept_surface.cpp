#include "geometry/swept_surface.h"

#include <cstddef>

Matrix4 StationFrame(const BezierCurve& trajectory, double s) {
    const CVector3 p = trajectory.Evaluate(s);
    CVector3 t = trajectory.Derivative(s);
    t.Normalize();
    CVector3 n = Cross(t, CVector3(0, 0, 1));
    n.Normalize();
    return Matrix4{{n.x, n.y, n.z, 0, 0, 0, 1, 0, 0, 1, 0, 0, p.x, p.y, p.z, 1}};
}

void BuildSweptSurface(const BezierCurve& trajectory, const BSplineCurve& section,
                       SweptSurface* surface) {
    const int ringSize = kSectionSamplesPerUnit * section.m_count + 1;
    surface->ringSize = ringSize;
    surface->positions.resize(static_cast<std::size_t>(kSweepStations) * ringSize);
    surface->normals.resize(static_cast<std::size_t>(kSweepStations) * ringSize);
    surface->sectionPoints.resize(ringSize);
    surface->sectionNormals.resize(ringSize);

    // The section is the same at every station: sample it once. The values are those of
    // sampling it again at each station, since the same calls give the same doubles.
    for (int j = 0; j < ringSize; ++j) {
        const double t = j / static_cast<double>(kSectionSamplesPerUnit);
        const CVector3 q = section.Evaluate(t);
        CVector3 d = section.Derivative(t);
        d.Normalize();
        surface->sectionPoints[j] = Vector4{q.x, q.y, q.z, 1};
        surface->sectionNormals[j] = Vector4{d.y, -d.x, 0, 0};
    }

    for (int i = 0; i < kSweepStations; ++i) {
        const Matrix4 frame = StationFrame(trajectory, i / static_cast<double>(kSweepStations - 1));
        CVector3* positions = &surface->positions[static_cast<std::size_t>(i) * ringSize];
        CVector3* normals = &surface->normals[static_cast<std::size_t>(i) * ringSize];
        for (int j = 0; j < ringSize; ++j) {
            const Vector4 w = Multiply(frame, surface->sectionPoints[j]);
            const Vector4 wn = Multiply(frame, surface->sectionNormals[j]);
            positions[j] = CVector3(w.x, w.y, w.z);
            normals[j] = CVector3(wn.x, wn.y, wn.z);
        }
    }
}
