#include "tests/gui/screen_search.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "tests/gui/window_fixture.h"
#include "viewport/viewport_widget.h"

namespace {

const int kScreenTolerance = 2;  // levels per channel

// Whether to read the screen again after `tries` readings that did not show what was asked
// for: for ten seconds, and at least three times, since on a slow machine one reading and its
// search can take most of those seconds and may have come before the compositor presented.
bool KeepLooking(const QElapsedTimer& waited, int tries) {
    return waited.elapsed() < 10000 || tries < 3;
}

bool SameWithin(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kScreenTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kScreenTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kScreenTolerance;
}

// Pixels of `picture` that differ from `screen` at `origin` by more than the tolerance.
int CountDiffering(const QImage& screen, QPoint origin, const QImage& picture) {
    int differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* shown = reinterpret_cast<const QRgb*>(screen.constScanLine(origin.y() + y));
        const auto* drawn = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            differing += !SameWithin(shown[origin.x() + x], drawn[x]);
        }
    }
    return differing;
}

// Every place on `screen` where `picture` appears whole. Pixels of the picture's rarest colours
// are tried first at each place, so nearly every place is turned down at the first of them.
std::vector<QPoint> FindOnScreen(const QImage& screen, const QImage& picture) {
    std::map<QRgb, int> frequency;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            ++frequency[line[x]];
        }
    }
    std::vector<std::pair<int, QPoint>> byRarity;
    for (int y = 0; y < picture.height(); y += 3) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = (y / 3) % 3; x < picture.width(); x += 3) {
            byRarity.emplace_back(frequency[line[x]], QPoint(x, y));
        }
    }
    std::stable_sort(byRarity.begin(), byRarity.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<QPoint, QRgb>> probes;
    for (size_t i = 0; i < byRarity.size() && probes.size() < 32; i += 1 + byRarity.size() / 200) {
        probes.emplace_back(byRarity[i].second, picture.pixel(byRarity[i].second));
    }
    std::vector<QPoint> found;
    for (int oy = 0; oy + picture.height() <= screen.height(); ++oy) {
        for (int ox = 0; ox + picture.width() <= screen.width(); ++ox) {
            bool candidate = true;
            for (const auto& [p, colour] : probes) {
                const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(oy + p.y()));
                if (!SameWithin(line[ox + p.x()], colour)) {
                    candidate = false;
                    break;
                }
            }
            if (candidate && CountDiffering(screen, QPoint(ox, oy), picture) == 0) {
                found.emplace_back(ox, oy);
            }
        }
    }
    return found;
}

// The colour most of `picture` has: the viewport's clear colour.
QRgb Background(const QImage& picture) {
    std::map<QRgb, int> frequency;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            ++frequency[line[x]];
        }
    }
    return std::max_element(frequency.begin(), frequency.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// How far `colour` stands out from `background` in the direction `expected` does (1: as far
// as `expected`, 0: not at all or the other way).
double StandsOutLike(QRgb colour, QRgb expected, QRgb background) {
    const double ex = qRed(expected) - qRed(background), ey = qGreen(expected) - qGreen(background),
                 ez = qBlue(expected) - qBlue(background);
    const double cx = qRed(colour) - qRed(background), cy = qGreen(colour) - qGreen(background),
                 cz = qBlue(colour) - qBlue(background);
    const double e2 = ex * ex + ey * ey + ez * ez;
    return e2 == 0 ? 0 : (cx * ex + cy * ey + cz * ez) / e2;
}

int LargestChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// A frame as a compositor shows it scaled by `k`, and which of its pixels lie in an area of one
// colour wide enough (kFlatReach source pixels each way: a compositor's filter may reach two
// pixels beyond the one it samples, as pixman's does off scale 1) that resampling leaves them
// as they are: those must show in their colour. Of the rest, those that stand out from the
// background (lines, points; "ink") must show as a line does, see CountMissing.
const int kFlatReach = 3;
struct ScaledFrame {
    QSize size;
    QRgb background = 0;
    std::vector<std::pair<QPoint, QRgb>> flat;
    std::vector<std::pair<QPoint, QRgb>> ink;
};

ScaledFrame ScaleAsTheCompositorDoes(const QImage& frame, double k) {
    ScaledFrame scaled;
    const QImage picture = frame
                               .scaled(qRound(frame.width() * k), qRound(frame.height() * k),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32);
    scaled.size = picture.size();
    scaled.background = Background(frame);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int sx = static_cast<int>((x + 0.5) / k), sy = static_cast<int>((y + 0.5) / k);
            bool flat = sx >= kFlatReach && sy >= kFlatReach && sx + kFlatReach < frame.width() &&
                        sy + kFlatReach < frame.height();
            const QRgb centre = flat ? frame.pixel(sx, sy) : 0;
            for (int dy = -kFlatReach; dy <= kFlatReach && flat; ++dy) {
                for (int dx = -kFlatReach; dx <= kFlatReach && flat; ++dx) {
                    flat = frame.pixel(sx + dx, sy + dy) == centre;
                }
            }
            if (flat) {
                scaled.flat.emplace_back(QPoint(x, y), centre);
            } else if (LargestChannelDifference(picture.pixel(x, y), scaled.background) >= 48) {
                scaled.ink.emplace_back(QPoint(x, y), picture.pixel(x, y));
            }  // else too faint to be asked for
        }
    }
    return scaled;
}

QRgb ScreenPixel(const QImage& screen, QPoint at) {
    return reinterpret_cast<const QRgb*>(screen.constScanLine(at.y()))[at.x()];
}

// Pixels of the scaled frame at `origin` on `screen` that the screen does not show, counted up
// to `limit`: a flat one whose colour differs there, or an ink one with nothing within a pixel
// of its place standing out in its colour at least half as much.
int CountMissing(const QImage& screen, QPoint origin, const ScaledFrame& scaled, int limit,
                 QPoint* firstMissing) {
    int missing = 0;
    for (const auto& [p, colour] : scaled.flat) {
        if (!SameWithin(ScreenPixel(screen, origin + p), colour)) {
            if (missing++ == 0) {
                *firstMissing = p;
            }
            if (missing >= limit) {
                return missing;
            }
        }
    }
    for (const auto& [p, colour] : scaled.ink) {
        bool shown = false;
        for (int dy = -1; dy <= 1 && !shown; ++dy) {
            for (int dx = -1; dx <= 1 && !shown; ++dx) {
                const QPoint near = origin + p + QPoint(dx, dy);
                shown = screen.rect().contains(near) &&
                        StandsOutLike(ScreenPixel(screen, near), colour, scaled.background) >= 0.5;
            }
        }
        if (!shown) {
            if (missing++ == 0) {
                *firstMissing = p;
            }
            if (missing >= limit) {
                return missing;
            }
        }
    }
    return missing;
}

// A place on `screen` where the scaled frame shows (CountMissing finds nothing missing), or
// none; then *fewestMissing and *firstMissing tell how near the nearest place came. Flat pixels
// of the rarest colours are tried first at each place.
std::optional<QPoint> FindScaledOnScreen(const QImage& screen, const ScaledFrame& scaled,
                                         int* fewestMissing, QPoint* firstMissing) {
    std::map<QRgb, int> frequency;
    for (const auto& [p, colour] : scaled.flat) {
        ++frequency[colour];
    }
    std::vector<std::pair<QPoint, QRgb>> byRarity = scaled.flat;
    std::stable_sort(byRarity.begin(), byRarity.end(), [&](const auto& a, const auto& b) {
        return frequency[a.second] < frequency[b.second];
    });
    std::vector<std::pair<QPoint, QRgb>> probes;
    for (size_t i = 0; i < byRarity.size() && probes.size() < 32; i += 1 + byRarity.size() / 200) {
        probes.push_back(byRarity[i]);
    }
    const int all = static_cast<int>(scaled.flat.size() + scaled.ink.size());
    *fewestMissing = all + 1;
    for (int oy = 0; oy + scaled.size.height() <= screen.height(); ++oy) {
        for (int ox = 0; ox + scaled.size.width() <= screen.width(); ++ox) {
            const QPoint origin(ox, oy);
            bool candidate = true;
            for (const auto& [p, colour] : probes) {
                if (!SameWithin(ScreenPixel(screen, origin + p), colour)) {
                    candidate = false;
                    break;
                }
            }
            if (!candidate) {
                continue;
            }
            QPoint first;
            const int missing = CountMissing(screen, origin, scaled, *fewestMissing, &first);
            if (missing == 0) {
                return origin;
            }
            if (missing < *fewestMissing) {
                *fewestMissing = missing;
                *firstMissing = first;
            }
        }
    }
    return std::nullopt;
}

// Whether the compositor resamples the window's frames on their way to the screen: where the
// output's scale and the device-pixel ratio differ, and where the ratio is fractional (a buffer
// of 1.5 times a surface's size is rounded to whole pixels, and so is its place on the screen).
bool CompositorResamples(const QWindow* window) {
    const double ratio = window->devicePixelRatio();
    return ScreenPixelsPerLogicalPixel(window) != ratio || ratio != std::floor(ratio);
}

// Where `frame` shows on `screen`, scaled by `k` on its way there, and resampled (or shown pixel
// for pixel) by the compositor; false with the reason in *why when it shows nowhere.
bool LocateOnScreen(const QImage& screen, const QImage& frame, double k, bool resampled,
                    QPoint* place, std::string* why) {
    std::ostringstream message;
    if (!resampled) {
        const std::vector<QPoint> found = FindOnScreen(screen, frame);
        if (!found.empty()) {
            *place = found.front();
            return true;
        }
        message << "its last frame is nowhere on the compositor's " << screen.width() << "x"
                << screen.height() << " screen";
    } else {
        const ScaledFrame scaled = ScaleAsTheCompositorDoes(frame, k);
        int fewest = 0;
        QPoint first;
        if (const std::optional<QPoint> found =
                FindScaledOnScreen(screen, scaled, &fewest, &first)) {
            *place = *found;
            return true;
        }
        message << "its last frame, scaled by " << k << " and resampled, is nowhere whole on the "
                << "compositor's " << screen.width() << "x" << screen.height() << " screen";
        if (fewest <= static_cast<int>(scaled.flat.size() + scaled.ink.size())) {
            message << "; where its flat areas show, " << fewest
                    << " of its pixels do not, the first at (" << first.x() << ", " << first.y()
                    << ") of the scaled frame";
        }
    }
    *why = message.str();
    return false;
}

namespace {

// What the X server shows of a viewport: its place in the main window's native window, read
// back from the server, from the pixel the viewport's picture starts at.
bool ShownOnTheXServer(const ViewportWidget* viewport, const QImage& picture, QImage* shown) {
    const QWidget* top = viewport->window();
    const QImage window =
        top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    *shown = window.copy(QRect(viewport->DeviceOrigin(), picture.size()));
    return CountDiffering(*shown, QPoint(0, 0), picture) == 0;
}

}  // namespace

::testing::AssertionResult CompareOnTheXServer(const CMainDlg& dlg,
                                               const std::map<int, QImage>& rendered) {
    for (const auto& [id, picture] : rendered) {
        QImage shown;
        const QImage frame = picture.convertToFormat(QImage::Format_RGB32);
        if (!ShownOnTheXServer(dlg.GetViewport(id), frame, &shown)) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": " << CountDiffering(shown, QPoint(0, 0), frame)
                   << " pixels on the X server's screen differ from the frame rendered";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CompareOnTheCompositorsScreen(const CMainDlg& dlg,
                                                         const std::map<int, QImage>& rendered) {
    std::string error;
    const QImage screen = GrabTheCompositorsScreen(&error);
    if (screen.isNull()) {
        return ::testing::AssertionFailure() << error;
    }
    const QString saved = QDir::temp().filePath(
        QStringLiteral("sweep-screen-%1.ppm").arg(QCoreApplication::applicationPid()));
    const QWindow* first = NativeWindowOf(dlg.GetViewport(CMainDlg::IDC_VIEWPORT1));
    const double k = ScreenPixelsPerLogicalPixel(first) / first->devicePixelRatio();
    std::map<int, QPoint> places;
    for (const auto& [id, picture] : rendered) {
        std::string why;
        if (!LocateOnScreen(screen, picture, k, CompositorResamples(first), &places[id], &why)) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": " << why << " (screen saved to "
                   << saved.toStdString() << ")";
        }
    }
    // The viewports lie apart on the screen as they do in the window, in
    // screen pixels; a viewport shown in another's place fails here.
    const double scale = ScreenPixelsPerLogicalPixel(first);
    // the compositor rounds each scaled surface's place
    const int slack = CompositorResamples(first) ? 2 : 1;
    const auto firstPlace = places.begin();
    const QPoint firstInWindow = dlg.GetViewport(firstPlace->first)->pos();
    for (const auto& [id, place] : places) {
        const QPointF expected = QPointF(dlg.GetViewport(id)->pos() - firstInWindow) * scale;
        const QPoint actual = place - firstPlace->second;
        if (std::abs(actual.x() - expected.x()) > slack ||
            std::abs(actual.y() - expected.y()) > slack) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << " is shown at (" << actual.x() << ", " << actual.y()
                   << ") from viewport " << firstPlace->first << ", where the window has it at ("
                   << expected.x() << ", " << expected.y() << ") (screen saved to "
                   << saved.toStdString() << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

QImage GrabTheCompositorsScreen(std::string* error) {
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("SWEEP_SCREEN_GRAB"));
    const QString file = QDir::temp().filePath(
        QStringLiteral("sweep-screen-%1.ppm").arg(QCoreApplication::applicationPid()));
    QFile::remove(file);
    const QString program = command.takeFirst();
    command << file;
    QProcess grab;
    grab.start(program, command);
    if (!grab.waitForFinished(20000) || grab.exitStatus() != QProcess::NormalExit ||
        grab.exitCode() != 0) {
        *error = "the screen could not be read with '" +
                 qEnvironmentVariable("SWEEP_SCREEN_GRAB").toStdString() +
                 "': " + grab.readAllStandardError().toStdString();
        return QImage();
    }
    QImage screen(file);
    if (screen.isNull()) {
        *error = "the screen read back (" + file.toStdString() + ") is no picture";
    }
    return screen.convertToFormat(QImage::Format_RGB32);
}

bool CanReadTheScreen(std::string* why) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("SWEEP_SCREEN_GRAB")) {
        return true;
    }
    *why = "the " + QGuiApplication::platformName().toStdString() +
           " platform gives a client no way to read the screen, and SWEEP_SCREEN_GRAB names no "
           "tool of the compositor's that does";
    return false;
}

::testing::AssertionResult ScreenShowsTheFrames(const CMainDlg& dlg,
                                                const std::map<int, QImage>& rendered) {
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    std::map<int, QImage> pictures;
    for (const auto& [id, picture] : rendered) {
        pictures[id] = picture.convertToFormat(QImage::Format_RGB32);
    }
    // The server or compositor may still be taking the last frames: give it a moment.
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    QElapsedTimer waited;
    waited.start();
    int tries = 0;
    do {
        result =
            x11 ? CompareOnTheXServer(dlg, pictures) : CompareOnTheCompositorsScreen(dlg, pictures);
        if (result) {
            return result;
        }
        QTest::qWait(100);
    } while (KeepLooking(waited, ++tries));
    return result;
}

QByteArray CompositorsPointerDisplay() {
    QFile file(qEnvironmentVariable("SWEEP_COMPOSITOR_POINTER_DISPLAY_FILE"));
    return file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly) ? QByteArray()
                                                                        : file.readAll().trimmed();
}

::testing::AssertionResult CompositorsScreenShowsWidget(QWidget* widget) {
    const QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QWindow* window = widget->window()->windowHandle();
    const double k = ScreenPixelsPerLogicalPixel(window) / window->devicePixelRatio();
    std::string why;
    QElapsedTimer waited;
    waited.start();
    int tries = 0;
    do {
        const QImage screen = GrabTheCompositorsScreen(&why);
        QPoint place;
        if (!screen.isNull() &&
            LocateOnScreen(screen, picture, k, CompositorResamples(window), &place, &why)) {
            return ::testing::AssertionSuccess();
        }
        QTest::qWait(100);
    } while (KeepLooking(waited, ++tries));
    return ::testing::AssertionFailure() << why;
}

::testing::AssertionResult RunCompositorCommand(const QString& command) {
    QStringList tool = QProcess::splitCommand(qEnvironmentVariable("SWEEP_COMPOSITOR_COMMAND"));
    if (tool.isEmpty()) {
        return ::testing::AssertionFailure() << "SWEEP_COMPOSITOR_COMMAND names no tool";
    }
    QProcess running;
    running.start(tool.takeFirst(), tool << command);
    if (!running.waitForFinished(20000) || running.exitStatus() != QProcess::NormalExit ||
        running.exitCode() != 0) {
        return ::testing::AssertionFailure()
               << "the compositor did not run '" << command.toStdString()
               << "': " << running.readAllStandardError().toStdString();
    }
    return ::testing::AssertionSuccess();
}

double ScreenPixelsPerLogicalPixel(const QWindow* window) {
    const QByteArray outputScale = qgetenv("SWEEP_OUTPUT_SCALE");
    return outputScale.isEmpty() ? window->devicePixelRatio() : outputScale.toDouble();
}

::testing::AssertionResult FindViewportOnTheScreen(const CMainDlg& dlg, int id,
                                                   const QImage& rendered,
                                                   ViewportOnScreen* found) {
    ViewportWidget* viewport = dlg.GetViewport(id);
    const QImage frame = rendered.convertToFormat(QImage::Format_RGB32);
    std::string why;
    QElapsedTimer waited;
    waited.start();
    int tries = 0;
    do {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            found->origin = QPoint(0, 0);
            found->scale = 1;
            if (ShownOnTheXServer(viewport, frame, &found->screen)) {
                return ::testing::AssertionSuccess();
            }
            why = "the X server does not show its last frame";
        } else {
            found->screen = GrabTheCompositorsScreen(&why);
            const QWindow* window = NativeWindowOf(viewport);
            found->scale = ScreenPixelsPerLogicalPixel(window) / window->devicePixelRatio();
            if (!found->screen.isNull() &&
                LocateOnScreen(found->screen, frame, found->scale, CompositorResamples(window),
                               &found->origin, &why)) {
                return ::testing::AssertionSuccess();
            }
        }
        QTest::qWait(100);
    } while (KeepLooking(waited, ++tries));
    return ::testing::AssertionFailure() << "viewport " << id << ": " << why;
}
