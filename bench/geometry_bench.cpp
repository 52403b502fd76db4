// The geometry of the live drag: one curve sample at a time, and everything the swept view
// evaluates in one frame.
#include <benchmark/benchmark.h>

#include "geometry/curve_model.h"
#include "geometry/swept_surface.h"

namespace {

// Calls `sample` at parameters stepping through [0, end], as the views sample a curve.
template <typename Sample>
void SampleOver(benchmark::State& state, double end, double step, Sample sample) {
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample(t));
        t = t >= end ? 0.0 : t + step;
    }
}

void BM_BezierEvaluate(benchmark::State& state) {
    const BezierCurve& curve = GetCurveModel()->bezier;
    SampleOver(state, 1.0, 0.01, [&](double s) { return curve.Evaluate(s); });
}
BENCHMARK(BM_BezierEvaluate);

void BM_BezierDerivative(benchmark::State& state) {
    const BezierCurve& curve = GetCurveModel()->bezier;
    SampleOver(state, 1.0, 0.01, [&](double s) { return curve.Derivative(s); });
}
BENCHMARK(BM_BezierDerivative);

void BM_BSplineEvaluate(benchmark::State& state) {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    SampleOver(state, 4.0, 0.1, [&](double t) { return curve.Evaluate(t); });
}
BENCHMARK(BM_BSplineEvaluate);

void BM_BSplineDerivative(benchmark::State& state) {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    SampleOver(state, 4.0, 0.1, [&](double t) { return curve.Derivative(t); });
}
BENCHMARK(BM_BSplineDerivative);

// The plain recurrence, for comparison with the unrolled form above.
void BM_BSplineRecurrence(benchmark::State& state) {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    SampleOver(state, 4.0, 0.1, [&](double t) {
        const double x = t + 2.0;
        return curve.DeBoorPoint(static_cast<int>(x) + 1, 3, x);
    });
}
BENCHMARK(BM_BSplineRecurrence);

// Everything the swept view computes in one frame: the 101-point trajectory line, then 51
// stations of 41 cross-section samples with their frames, points and normals.
void BM_SweptFrameGeometry(benchmark::State& state) {
    const CurveModel& model = *GetCurveModel();
    SweptSurface surface;
    for (auto _ : state) {
        for (int i = 0; i < kTrajectorySamples; ++i) {
            benchmark::DoNotOptimize(model.bezier.Evaluate(TrajectorySampleParameter(i)));
        }
        BuildSweptSurface(model.bezier, model.bspline, &surface);
        benchmark::DoNotOptimize(surface.positions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SweptFrameGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
