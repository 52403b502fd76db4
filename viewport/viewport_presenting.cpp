// ViewportWindow's presenting: when a frame swapped now reaches the screen, kept in one record per
// native surface, and the watch over the viewport's top-level window for what Qt does not pass
// down to a child window (viewport_window.h).
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPlatformSurfaceEvent>
#include <QVersionNumber>

#include <chrono>
#include <thread>

#include "viewport/viewport_window.h"
#include "viewport/window_system.h"

namespace {

// The name of the watch a top-level window holding viewports carries (one a window).
const char kTopLevelWatchName[] = "swept-surface viewport watch";

// Posted to a viewport that owes the window system a frame (ViewportWindow::OweFrame).
const QEvent::Type kOwedFrameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt 6.4's Wayland platform asks for a frame callback with every frame a window commits and takes
// the callbacks in on a thread of its own (QWaylandDisplay's frame-event thread), whose listener
// destroys the callback and only then forgets it (QWaylandWindow::callbackListener), while hiding
// or destroying the window destroys the callback it still holds (QWaylandWindow::reset) on the
// main thread, with no lock shared between the two. A callback that arrives just as its window
// goes is destroyed twice, and libwayland aborts the process ("wl_proxy_unref: Assertion
// `proxy->refcount > 0' failed"), exit handlers and all: seen with Qt 6.4.2 on sway, a window
// closed just after its frames. Qt 6.5 destroys the callback under the window's frame lock on
// both sides. On Qt 6.4, a window of this program goes only once the frames presented last have had
// the time of a frame callback: 100 ms, after which Qt itself counts a compositor that has not
// answered as late (QWaylandWindow's frame-callback timeout). The main thread sleeps for what is
// left of it; the frame-event thread takes the callbacks in without it.
bool FrameCallbackCanRaceTheWindowsEnd() {
    static const bool races = IsWaylandPlatform() && QLibraryInfo::version() < QVersionNumber(6, 5);
    return races;
}

constexpr std::chrono::milliseconds kFrameCallbackTime{100};
std::chrono::steady_clock::time_point g_lastCommit;

void NoteCommit() {
    if (FrameCallbackCanRaceTheWindowsEnd()) {
        g_lastCommit = std::chrono::steady_clock::now();
    }
}

// Called as a window is hidden, before the platform hides it; Qt hides a window before it
// destroys it too (QWindowPrivate::destroy).
void LetFrameCallbacksComeIn() {
    if (FrameCallbackCanRaceTheWindowsEnd()) {
        std::this_thread::sleep_until(g_lastCommit + kFrameCallbackTime);
    }
}

// Watches a top-level window that holds viewports, on its viewports' behalf:
// - An exposure of the top-level window while Qt counts a viewport in it unexposed: on Wayland Qt
//   counts a window whose frame callback comes later than 100 ms as unexposed until it arrives,
//   and the late callback exposes that window alone (QWaylandWindow::handleFrameCallback, in Qt
//   6.4 and 6.8 alike); the viewports, told "unexposed" while the top-level window was, hear
//   nothing more. Such a viewport draws a frame once the top-level window has taken its exposure
//   (MayPresent lets it present then). An X server exposes each window itself.
// - A drag a viewport holds that the window system brought to the top-level window's own surface
//   (KWin does once the pointer leaves the viewport's): handed back to that viewport
//   (ViewportWindow::TakeStrayMouseEvent). Qt gives the top-level window's widget no move with a
//   button held and no release whose press it did not see, so it is watched on the window itself.
// - The top-level window's exposure, on X11: a viewport exposed before it owes its frame until the
//   top-level window has taken the exposure, whose paint may draw it (ViewportWindow::OweFrame).
// - The top-level window shown again after a hide, on Wayland: Qt's Wayland platform drops a
//   hidden window's surface and makes another when the window is shown again. The viewports are
//   shown first (a widget shows its children before itself), while the top-level window has no
//   surface yet, and Qt 6.4 then makes no subsurface for them (QWaylandWindow::initWindow makes a
//   child's subsurface only if its parent has a surface): they stay off the screen, unexposed.
//   Once the top-level window is exposed again each is shown once more and gets its subsurface.
//   Qt 6.8 makes the parent's surface for the child itself; the versions between are not tried
//   here and keep the mend.
// - The top-level window hidden (or destroyed), on Qt 6.4's Wayland platform: its frame callbacks
//   come in first (LetFrameCallbacksComeIn). Its paint presents the viewports, which note the time
//   of their frames.
class TopLevelWatch : public QObject {
public:
    explicit TopLevelWatch(QWindow* topLevel) : QObject(topLevel), m_topLevel(topLevel) {
        setObjectName(QLatin1String(kTopLevelWatchName));
        topLevel->installEventFilter(this);
        // Emitted before the platform hides the window (QWindowPrivate::setVisible).
        connect(topLevel, &QWindow::visibleChanged, this, [](bool visible) {
            if (!visible) {
                LetFrameCallbacksComeIn();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_topLevel) {
            return false;
        }
        if (ViewportWindow::TakeStrayMouseEvent(m_topLevel, event)) {
            return true;
        }
        if (event->type() == QEvent::Expose && m_topLevel->isExposed()) {
            for (ViewportWindow* viewport : m_topLevel->findChildren<ViewportWindow*>()) {
                viewport->TopLevelExposed();
            }
        }
        if (!IsWaylandPlatform()) {
            return false;
        }
        if (event->type() == QEvent::Hide) {
            m_surfaceDropped = true;
        } else if (event->type() == QEvent::Expose) {
            if (m_surfaceDropped && m_topLevel->isExposed()) {
                m_surfaceDropped = false;
                if (QLibraryInfo::version() < QVersionNumber(6, 8)) {
                    QMetaObject::invokeMethod(this, &TopLevelWatch::ShowViewportsAgain,
                                              Qt::QueuedConnection);
                }
            }
            for (ViewportWindow* viewport : m_topLevel->findChildren<ViewportWindow*>()) {
                if (viewport->isVisible() && !viewport->isExposed()) {
                    viewport->Invalidate();  // posted: the top-level window's expose runs first
                }
            }
        }
        return false;
    }

private:
    // Gives the viewports shown before their top-level window had a surface their subsurfaces.
    void ShowViewportsAgain() {
        for (ViewportWindow* viewport : m_topLevel->findChildren<ViewportWindow*>()) {
            if (viewport->isVisible()) {
                viewport->setVisible(false);
                viewport->setVisible(true);
            }
        }
    }

    QWindow* m_topLevel;
    bool m_surfaceDropped = false;  // hidden since it was last exposed (its surface went)
};

// The top-level window `window` sits in: the last of its parents (null when it has none).
QWindow* TopLevelParentOf(const QWindow* window) {
    QWindow* topLevel = window->parent();
    while (topLevel != nullptr && topLevel->parent() != nullptr) {
        topLevel = topLevel->parent();
    }
    return topLevel;
}

}  // namespace

void ViewportWindow::WatchTopLevel() {
    QWindow* topLevel = TopLevelParentOf(this);
    if (topLevel == nullptr) {
        return;  // a viewport of its own: its own exposure tells it all
    }
    if (topLevel->findChild<QObject*>(QLatin1String(kTopLevelWatchName),
                                      Qt::FindDirectChildrenOnly) == nullptr) {
        new TopLevelWatch(topLevel);  // goes with the window
    }
}

void ViewportWindow::StartSurfaceOver() {
    m_exposure = Exposure::kUntold;
    m_presentedOnSurface = false;
}

bool ViewportWindow::PresentingEvent(QEvent* event) {
    if (event->type() == kOwedFrameEvent) {
        m_owedFramePosted = false;
        if (m_frameOwed) {
            PaintNow();
        }
        return true;
    }
    switch (event->type()) {
        case QEvent::Show:
            // The top-level window of this show: a dialog closed and opened again may have a new
            // one.
            WatchTopLevel();
            break;
        case QEvent::Hide:
            // Qt's Wayland platform drops a hidden window's surface and makes another when it is
            // shown again, without the platform-surface events (QWaylandWindow::setVisible, Qt
            // 6.4 and 6.8): what was presented went with it, and the first frame on the new
            // surface asks the main window to present again. The exposure is kept: Qt 6.4 may
            // not expose the viewport again once it is shown (on Wayland), and a viewport that
            // was exposed before still presents (MayPresent).
            m_presentedOnSurface = false;
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
                StartSurfaceOver();
            }
            break;
        default:
            break;
    }
    return false;
}

namespace {

// The turns of the event loop in which a frame was presented: a turn ends once the events queued
// when it began, the window system's among them, have all been handled (a queued call then runs).
uint64_t g_turn = 0;
bool g_turnEndQueued = false;

void NoteFrameThisTurn() {
    if (!g_turnEndQueued) {
        g_turnEndQueued = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                ++g_turn;
                g_turnEndQueued = false;
            },
            Qt::QueuedConnection);
    }
}

// On X11 an exposure is answered by one frame of the window's present size presented in the same
// turn of the event loop, before or after it. Qt takes in the window system's events in batches,
// each read from the display connection before the first of them is handled, and hands a batch on
// in one turn: a frame drawn in that turn was drawn after the window system sent the exposure, so
// it reached the screen. Only where none has come once the turn is over (the posted event) does
// the viewport draw one itself. The X server exposes a dialog shown again and each of its
// viewports in one batch, and Qt's X11 platform exposes each window once more when its map is
// reported (QXcbWindow::handleMapNotifyEvent, Qt 6.4): the dialog's paint draws the three
// viewports (the main window's paint), and their own exposures need no more; each viewport drew
// three frames there before. The X server may report the viewports' maps a batch before the
// dialog's (so it was on Qt 6.8 at ratio 2, now and then): a viewport exposed while its top-level
// window is not yet owes its frame until that window has taken its exposure (the watch tells it),
// and the frame is posted behind that exposure, whose paint comes first.
// On Wayland an exposure draws its frame at once. Qt's Wayland platform exposes a surface once;
// and with the frame put off to the end of the turn, Qt 6.8 and sway went on trading the window's
// size (its own-size rule, in the main window) on outputs of ratio 2 and 1.5, which a frame drawn
// at once does not.
bool AnswersExposureInItsTurn() {
    return !IsWaylandPlatform();
}

}  // namespace

bool ViewportWindow::PresentedThisTurn() const {
    return m_presentedOnSurface && g_turnEndQueued && m_presentedTurn == g_turn &&
           m_presentedSize == size() * devicePixelRatio();
}

void ViewportWindow::OweFrame() {
    if (!AnswersExposureInItsTurn()) {
        PaintNow();
        return;
    }
    if (PresentedThisTurn()) {
        return;
    }
    m_frameOwed = true;
    const QWindow* topLevel = TopLevelParentOf(this);
    if (topLevel == nullptr || topLevel->isExposed()) {
        PostOwedFrame();
    }
}

void ViewportWindow::TopLevelExposed() {
    PostOwedFrame();
}

void ViewportWindow::PostOwedFrame() {
    if (m_frameOwed && !m_owedFramePosted) {
        m_owedFramePosted = true;
        QCoreApplication::postEvent(this, new QEvent(kOwedFrameEvent));
    }
}

void ViewportWindow::exposeEvent(QExposeEvent*) {
    const Exposure before = m_exposure;
    if (!isExposed()) {
        m_exposure = (before == Exposure::kExposed || before == Exposure::kWasExposed)
                         ? Exposure::kWasExposed
                         : Exposure::kToldUnexposed;
        // Told "unexposed" before it ever was, while its top-level window is exposed: its first
        // frame still goes to the screen (MayPresent).
        if (m_exposure == Exposure::kToldUnexposed && MayPresent()) {
            PaintNow();
        }
        return;
    }
    m_exposure = Exposure::kExposed;
    OweFrame();
    if (before != Exposure::kExposed) {
        AskMainWindowToPresent();
    }
}

void ViewportWindow::VisibleChanged(bool visible) {
    if (!visible) {
        LetFrameCallbacksComeIn();
    }
}

void ViewportWindow::Presented() {
    NoteCommit();
    if (AnswersExposureInItsTurn()) {
        m_frameOwed = false;
        NoteFrameThisTurn();
        m_presentedTurn = g_turn;
        m_presentedSize = size() * devicePixelRatio();
    }
    if (!m_presentedOnSurface) {
        m_presentedOnSurface = true;
        AskMainWindowToPresent();
    }
}

// On Wayland a viewport is a subsurface of its top-level window's surface, and a subsurface made
// anew (the first one, or one made again after a hide) joins the parent's state with the parent's
// next commit (wl_subcompositor.get_subsurface): until the top-level window presents again, a
// compositor may leave the viewport's picture off the screen. An X server shows a child window's
// frame at once.
void ViewportWindow::AskMainWindowToPresent() {
    if (m_mainWindow != nullptr && IsWaylandPlatform()) {
        QCoreApplication::postEvent(m_mainWindow, new QEvent(MainWindowPresentEvent()));
    }
}

bool ViewportWindow::MayPresent() const {
    if (isExposed()) {
        return true;
    }
    if (!isVisible()) {
        return false;
    }
    switch (m_exposure) {
        case Exposure::kExposed:
        case Exposure::kWasExposed:
            return true;
        case Exposure::kToldUnexposed: {
            const QWindow* topLevel = TopLevelParentOf(this);
            return topLevel != nullptr && topLevel->isExposed();
        }
        case Exposure::kUntold:
            return false;
    }
    return false;
}
