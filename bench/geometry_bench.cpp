// The geometry of the live drag: one curve sample at a time, and everything the swept view
// evaluates in one frame.
#include <benchmark/benchmark.h>

#include "geometry/curve_model.h"
#include "geometry/swept_surface.h"

namespace {

void BM_BezierEvaluate(benchmark::State& state) {
    const BezierCurve& curve = GetCurveModel()->bezier;
    double s = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.Evaluate(s));
        s = s >= 1.0 ? 0.0 : s + 0.01;
    }
}
BENCHMARK(BM_BezierEvaluate);

void BM_BezierDerivative(benchmark::State& state) {
    const BezierCurve& curve = GetCurveModel()->bezier;
    double s = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.Derivative(s));
        s = s >= 1.0 ? 0.0 : s + 0.01;
    }
}
BENCHMARK(BM_BezierDerivative);

void BM_BSplineEvaluate(benchmark::State& state) {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t = t >= 4.0 ? 0.0 : t + 0.1;
    }
}
BENCHMARK(BM_BSplineEvaluate);

void BM_BSplineDerivative(benchmark::State& state) {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.Derivative(t));
        t = t >= 4.0 ? 0.0 : t + 0.1;
    }
}
BENCHMARK(BM_BSplineDerivative);

void BM_BSplineRecurrence(benchmark::State& state) {
    const BSplineCurve& curve = GetCurveModel()->bspline;
    double t = 0.0;
    for (auto _ : state) {
        const double x = t + 2.0;
        benchmark::DoNotOptimize(curve.DeBoorPoint(static_cast<int>(x) + 1, 3, x));
        t = t >= 4.0 ? 0.0 : t + 0.1;
    }
}
BENCHMARK(BM_BSplineRecurrence);

// Everything the swept view computes in one frame: the 101-point trajectory line, then 51
// stations of 41 cross-section samples with their frames, points and normals.
void BM_SweptFrameGeometry(benchmark::State& state) {
    const CurveModel& model = *GetCurveModel();
    SweptSurface surface;
    for (auto _ : state) {
        for (int i = 0; i <= 100; ++i) {
            benchmark::DoNotOptimize(model.bezier.Evaluate(i / 100.0));
        }
        BuildSweptSurface(model.bezier, model.bspline, &surface);
        benchmark::DoNotOptimize(surface.positions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SweptFrameGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
