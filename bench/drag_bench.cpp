// The live drag as a user feels it: the real main window, driven through real Qt mouse events.
// It replays N drag steps in the trajectory editor, N in the cross-section editor and N camera
// rotation steps in the 3D view, and prints, per scenario, the wall time of one step (median,
// p90, p99, maximum), the share of it spent computing curve geometry, and frames per second,
// after 300 untimed steps of each.
//
//   drag_bench [--steps N]     (default 2000; run under xvfb-run -a without a display)
//   drag_bench --soak N        N drag steps, alternating the three gestures in runs of 1000,
//                              with resident memory sampled every N / 20 steps
//
// The device-pixel ratio comes from the environment (QT_SCALE_FACTOR=2 for a high-DPI screen).
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "geometry/curve_model.h"
#include "geometry/swept_surface.h"
#include "viewport/viewport_widget.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The curve geometry one repaint of the three viewports computes: the trajectory editor's
// samples, the cross-section editor's samples and normals, and the swept surface.
// With `editors` false, only the swept surface's (a repaint of the 3D view alone).
double GeometryMicroseconds(bool editors) {
    static SweptSurface surface;
    const CurveModel& model = *GetCurveModel();
    const Clock::time_point start = Clock::now();
    static SectionSamples section;
    CVector3 sink(0, 0, 0);
    for (int i = 0; editors && i < kTrajectorySamples; ++i) {
        sink = sink + model.bezier.Evaluate(TrajectorySampleParameter(i));
    }
    if (editors) {
        SampleSection(model.bspline, &section);
        sink = sink + section.points.back() + section.normals.back();
    }
    BuildSweptSurface(model.bezier, model.bspline, &surface);
    const double elapsed = Microseconds(Clock::now() - start);
    volatile double keep = sink.x + surface.positions[0].x;
    (void)keep;
    return elapsed;
}

struct Summary {
    double median, p90, p99, max, geometryShare, fps;
};

double Percentile(std::vector<double> sorted, double p) {
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()));
    return sorted[index];
}

// Runs `steps` moves of a held button along a circle around `centre` and times each move.
Summary RunDrag(ViewportWidget* viewport, Qt::MouseButton button, QPoint centre, int steps,
                int framesPerStep) {
    // The events go to the main window's native window, where the window system hands them in.
    QWindow* window = viewport->window()->windowHandle();
    const auto inWindow = [&](QPoint p) { return viewport->mapTo(viewport->window(), p); };
    if (button != Qt::NoButton) {
        QTest::mousePress(window, button, {}, inWindow(centre));
    }
    std::vector<double> times;
    times.reserve(steps);
    double geometry = 0;
    for (int k = 0; k < steps; ++k) {
        const double angle = k * 0.07;
        const int radius = 20 + k % 17;
        const QPoint at = centre + QPoint(static_cast<int>(radius * std::cos(angle)),
                                          static_cast<int>(radius * std::sin(angle)));
        const Clock::time_point start = Clock::now();
        QTest::mouseMove(window, inWindow(at));  // handles the move and the repaint it causes
        times.push_back(Microseconds(Clock::now() - start));
        if (framesPerStep > 0) {
            geometry += GeometryMicroseconds(framesPerStep == 3);
        }
    }
    if (button != Qt::NoButton) {
        QTest::mouseRelease(window, button, {}, inWindow(centre));
    }
    double total = 0;
    for (double t : times) {
        total += t;
    }
    std::sort(times.begin(), times.end());
    return Summary{Percentile(times, 0.5),  Percentile(times, 0.9),
                   Percentile(times, 0.99), times.back(),
                   geometry / total,        framesPerStep * steps / (total / 1e6)};
}

double ResidentMiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

QPoint PlaneToLogical(ViewportWidget* viewport, const CVector3& p) {
    return QPoint(static_cast<int>((p.x + 10) / 20 * viewport->width()),
                  static_cast<int>((10 - p.y) / 20 * viewport->height()));
}

}  // namespace

int main(int argc, char* argv[]) {
    int steps = 2000;
    int soak = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0) {
            steps = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--soak") == 0) {
            soak = std::max(20, std::atoi(argv[i + 1]));
        }
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    QApplication application(argc, argv);
    CMainDlg dlg;
    dlg.Create();
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) {
        std::fprintf(stderr, "drag_bench: the window never appeared\n");
        return 1;
    }
    QTest::qWait(200);

    ViewportWidget* bezier = dlg.GetViewport(CMainDlg::IDC_VIEWPORT1);
    ViewportWidget* bspline = dlg.GetViewport(CMainDlg::IDC_VIEWPORT2);
    ViewportWidget* sweep = dlg.GetViewport(CMainDlg::IDC_VIEWPORT3);
    struct Scenario {
        const char* name;
        std::function<Summary()> run;
    };
    const Scenario scenarios[] = {
        {"drag in curve K(s)",
         [&] {
             return RunDrag(bezier, Qt::LeftButton,
                            PlaneToLogical(bezier, GetCurveModel()->bezier.m_controlPoints[3]),
                            steps, 3);
         }},
        {"drag in curve C(t)",
         [&] {
             return RunDrag(bspline, Qt::LeftButton,
                            PlaneToLogical(bspline, GetCurveModel()->bspline.m_controlPoints[1]),
                            steps, 3);
         }},
        // A move with no button held over an editor repaints nothing: what is left is the cost
        // of delivering one synthetic mouse event, which every other row includes.
        {"hover (event only)",
         [&] {
             return RunDrag(bezier, Qt::NoButton, PlaneToLogical(bezier, CVector3(-8, -8, 0)),
                            steps, 0);
         }},
        {"rotate the 3D view",
         [&] {
             return RunDrag(sweep, Qt::LeftButton, QPoint(sweep->width() / 2, sweep->height() / 2),
                            steps, 1);
         }},
    };
    if (soak > 0) {
        // The soak: runs of 1000 steps of each gesture in turn, memory sampled as it goes.
        const double start = ResidentMiB();
        double peak = start;
        std::printf("%10s %14s\n", "steps", "resident MiB");
        std::printf("%10d %14.1f\n", 0, start);
        for (int done = 0; done < soak;) {
            const int gestures[] = {0, 1, 3};  // the two editors' drags and the rotation
            const Scenario& scenario = scenarios[gestures[(done / 1000) % 3]];
            const int run = std::min(1000, soak - done);
            steps = run;
            scenario.run();
            const int before = done;
            done += run;
            peak = std::max(peak, ResidentMiB());
            if (done / (soak / 20) != before / (soak / 20) || done == soak) {
                std::printf("%10d %14.1f\n", done, ResidentMiB());
            }
        }
        std::printf("start %.1f MiB, end %.1f MiB, peak %.1f MiB\n", start, ResidentMiB(), peak);
        return 0;
    }
    // Warm up: the first frames of each gesture compile the renderer's shader variants and fault
    // in memory; the figures are for the steady state that follows.
    const int measured = steps;
    steps = 300;
    for (const Scenario& scenario : scenarios) {
        scenario.run();
    }
    steps = measured;
    std::printf("device-pixel ratio %.0f, %d steps per scenario, viewport %dx%d pixels\n",
                bezier->devicePixelRatio(), steps,
                qRound(bezier->width() * bezier->devicePixelRatio()),
                qRound(bezier->height() * bezier->devicePixelRatio()));
    std::printf("%-22s %9s %9s %9s %9s %9s %9s\n", "scenario", "median ms", "p90 ms", "p99 ms",
                "max ms", "geometry", "frames/s");
    for (const Scenario& scenario : scenarios) {
        const Summary s = scenario.run();
        std::printf("%-22s %9.3f %9.3f %9.3f %9.3f %8.1f%% %9.0f\n", scenario.name, s.median / 1000,
                    s.p90 / 1000, s.p99 / 1000, s.max / 1000, 100 * s.geometryShare, s.fps);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
