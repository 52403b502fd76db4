// ViewportWindow's presenting: whether a frame swapped now reaches the screen, when the picture
// must be drawn again, and the watch on the top-level window for what Qt does not pass down
// (viewport_window.h).
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include "viewport/viewport_window.h"

namespace {

// On Wayland a viewport is a subsurface, and a compositor may leave a subsurface's first picture
// off the screen until its parent surface is committed again (Weston and mutter do, with Qt 6.4
// and 6.8). On X11 a child window's picture is on the screen once it is drawn.
bool OnWayland() {
    static const bool wayland =
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return wayland;
}

bool FirstFrameNeedsParentCommit() {
    return OnWayland();
}

// A Wayland compositor keeps the last buffer a surface committed and shows it whenever the
// surface is on the screen: an exposure there loses no picture, however late Qt tells it (Qt
// counts a window whose frame callback is late unexposed, and exposed again when it comes). An X
// server may throw a window's contents away whenever it is covered or unmapped.
bool WindowSystemKeepsPresentedPictures() {
    return OnWayland();
}

}  // namespace

QWindow* ViewportWindow::TopLevel() const {
    QWindow* window = const_cast<ViewportWindow*>(this);
    while (window->parent() != nullptr) {
        window = window->parent();
    }
    return window;
}

// Each show: the dialog's native window is made again when the dialog is opened again.
void ViewportWindow::WatchTopLevel() {
    QWindow* topLevel = TopLevel();
    if (topLevel == this) {
        topLevel = nullptr;  // a viewport on its own is its own top-level window
    }
    if (topLevel == m_watchedTopLevel) {
        return;
    }
    if (m_watchedTopLevel != nullptr) {
        m_watchedTopLevel->removeEventFilter(this);
    }
    m_watchedTopLevel = topLevel;
    if (topLevel != nullptr) {
        topLevel->installEventFilter(this);
    }
}

bool ViewportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedTopLevel) {
        if (TakeHeldDragEvent(m_watchedTopLevel, event)) {
            return true;
        }
        TopLevelEvent(event);
    }
    return QWindow::eventFilter(watched, event);
}

// The top-level window exposed (again) while Qt counts this viewport unexposed: Qt may not tell
// the viewport (MayPresent), and the top-level window puts back only its own picture.
void ViewportWindow::TopLevelEvent(QEvent* event) {
    if (event->type() == QEvent::Expose && m_watchedTopLevel->isExposed() && isVisible() &&
        !isExposed()) {
        ExposureAsksForFrame();
    }
}

void ViewportWindow::ExposureAsksForFrame() {
    const ClientRect now = ClientRectangle();
    const bool sameSize =
        now.right == m_presentedSize.right && now.bottom == m_presentedSize.bottom;
    if (WindowSystemKeepsPresentedPictures() && m_pictureCurrent && sameSize) {
        return;
    }
    Invalidate();
}

void ViewportWindow::exposeEvent(QExposeEvent*) {
    // The frame is posted: Qt's X11 platform tells a window shown again of its exposure more
    // than once (the map and each region the server sends), and the top-level window's exposure
    // may ask for it too; one frame answers them all.
    if (isExposed()) {
        const bool newlyExposed = m_exposure != Exposure::kExposed;
        m_exposure = Exposure::kExposed;
        ExposureAsksForFrame();
        if (newlyExposed) {
            CommitTopLevel();
        }
        return;
    }
    if (m_exposure == Exposure::kExposed || m_exposure == Exposure::kWasExposed) {
        m_exposure = Exposure::kWasExposed;
        return;
    }
    // Told "unexposed" before it ever was: while its top-level window is exposed, its first
    // frame still goes to the screen.
    m_exposure = Exposure::kToldUnexposed;
    if (MayPresent()) {
        ExposureAsksForFrame();
    }
}

void ViewportWindow::SurfaceStartsOver() {
    m_exposure = Exposure::kUntold;
    m_presentedOnSurface = false;
    m_pictureCurrent = false;
}

bool ViewportWindow::MayPresent() const {
    switch (m_exposure) {
        case Exposure::kExposed:
            return true;
        case Exposure::kWasExposed:
            return isVisible();
        case Exposure::kToldUnexposed:
            return isVisible() && TopLevel()->isExposed();
        case Exposure::kUntold:
            break;
    }
    return false;
}

void ViewportWindow::Presented() {
    m_pictureCurrent = true;
    m_presentedSize = ClientRectangle();
    if (!m_presentedOnSurface) {
        m_presentedOnSurface = true;
        CommitTopLevel();
    }
}

// The main window presents its own picture again, which draws no viewport: on Wayland that
// commits its surface, and with it the state of its subsurfaces, after a viewport's first frame
// and whenever a viewport is exposed anew (Weston and mutter leave a subsurface's first picture
// off the screen until then, and Qt 6.8 on sway resizes the dialog to the size it asked for only
// once it commits again). It is a repaint of the main window's widget, not an update request of
// its window (QWindow::requestUpdate): with no widget dirty, that request did not always end in a
// commit (Qt 6.8 under sway at 150 %, where the dialog then kept the size sway gave it).
void ViewportWindow::CommitTopLevel() {
    if (FirstFrameNeedsParentCommit() && m_mainWindow != nullptr) {
        QCoreApplication::postEvent(m_mainWindow, new QEvent(PresentMainWindowEvent()));
    }
}
