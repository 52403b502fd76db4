#include "tests/gui/screen_search.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "viewport/viewport_window.h"

namespace {

const int kScreenTolerance = 2;  // levels per channel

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

::testing::AssertionResult CompareOnTheXServer(const CMainDlg& dlg,
                                               const std::map<int, QImage>& rendered) {
    for (const auto& [id, picture] : rendered) {
        ViewportWindow* viewport = dlg.GetViewport(id);
        const QImage shown = viewport->screen()
                                 ->grabWindow(viewport->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        if (shown.size() != picture.size()) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": the server shows " << shown.width() << "x"
                   << shown.height() << " pixels for a frame of " << picture.width() << "x"
                   << picture.height();
        }
        const int differing = CountDiffering(shown, QPoint(0, 0), picture);
        if (differing != 0) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": " << differing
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
    std::map<int, QPoint> places;
    for (const auto& [id, picture] : rendered) {
        const std::vector<QPoint> found = FindOnScreen(screen, picture);
        if (found.empty()) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << ": its last frame is nowhere on the compositor's "
                   << screen.width() << "x" << screen.height() << " screen (saved to "
                   << saved.toStdString() << ")";
        }
        places[id] = found.front();
    }
    // The viewports lie apart on the screen as their containers do in the window, in
    // framebuffer pixels; a viewport shown in another's place fails here.
    const double ratio = dlg.GetViewport(CMainDlg::IDC_VIEWPORT1)->devicePixelRatio();
    const auto first = places.begin();
    const QPoint firstInWindow = dlg.GetViewportContainer(first->first)->pos();
    for (const auto& [id, place] : places) {
        const QPointF expected =
            QPointF(dlg.GetViewportContainer(id)->pos() - firstInWindow) * ratio;
        const QPoint actual = place - first->second;
        if (std::abs(actual.x() - expected.x()) > 1 || std::abs(actual.y() - expected.y()) > 1) {
            return ::testing::AssertionFailure()
                   << "viewport " << id << " is shown at (" << actual.x() << ", " << actual.y()
                   << ") from viewport " << first->first << ", where the window has it at ("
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
    do {
        result =
            x11 ? CompareOnTheXServer(dlg, pictures) : CompareOnTheCompositorsScreen(dlg, pictures);
        if (result) {
            return result;
        }
        QTest::qWait(100);
    } while (waited.elapsed() < 10000);
    return result;
}
