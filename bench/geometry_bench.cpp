// The geometry of the live drag: one curve sample at a time, and everything the swept view
// evaluates in one frame.
#include <benchmark/benchmark.h>

#include "geometry/curve_model.h"
#include "geometry/matrix4.h"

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

// Everything the swept view computes in one frame: the 101-point trajectory, then 51 stations of
// 41 cross-section samples with their frames, points and normals, as the view does it.
void BM_SweptFrameGeometry(benchmark::State& state) {
    const CurveModel& model = *GetCurveModel();
    const BezierCurve& k = model.bezier;
    const BSplineCurve& c = model.bspline;
    const int samples = 10 * c.m_count;
    for (auto _ : state) {
        for (int i = 0; i <= 100; ++i) {
            benchmark::DoNotOptimize(k.Evaluate(i / 100.0));
        }
        for (int i = 0; i <= 50; ++i) {
            const double s = i / 50.0;
            const CVector3 p = k.Evaluate(s);
            CVector3 t = k.Derivative(s);
            t.Normalize();
            CVector3 n = Cross(t, CVector3(0, 0, 1));
            n.Normalize();
            const Matrix4 frame{{n.x, n.y, n.z, 0, 0, 0, 1, 0, 0, 1, 0, 0, p.x, p.y, p.z, 1}};
            for (int j = 0; j <= samples; ++j) {
                const CVector3 q = c.Evaluate(j / 10.0);
                CVector3 d = c.Derivative(j / 10.0);
                d.Normalize();
                benchmark::DoNotOptimize(Multiply(frame, Vector4{q.x, q.y, q.z, 1}));
                benchmark::DoNotOptimize(Multiply(frame, Vector4{d.y, -d.x, 0, 0}));
            }
        }
    }
}
BENCHMARK(BM_SweptFrameGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
