/*
 * Samples the closed cross-section at even steps of t and turns each unit tangent a quarter turn
 * clockwise into a normal: a tangent (0, 1) gives (1, 0).
 */
#include "geometry/curve_sampling.h"

void SampleSection(const BSplineCurve& section, SectionSamples* samples) {
    const int count = kSectionSamplesPerUnit * section.m_count + 1;
    samples->points.resize(count);
    samples->normals.resize(count);
    for (int j = 0; j < count; ++j) {
        const double t = j / static_cast<double>(kSectionSamplesPerUnit);
        samples->points[j] = section.Evaluate(t);
        CVector3 d = section.Derivative(t);
        d.Normalize();
        samples->normals[j] = CVector3(d.y, -d.x, 0.0);
    }
}
