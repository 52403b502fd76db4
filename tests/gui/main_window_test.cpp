// The main window: its layout in dialog units, the contexts' lifetime, the repaint broadcast,
// and the keyboard and close commands that end the modal run.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPixmap>
#include <QProcess>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVersionNumber>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

#include "app/dialog_units.h"
#include "app/main_app.h"
#include "geometry/curve_model.h"
#include "tests/gui/gui_support.h"

namespace {

// Dialog units to pixels for base units chosen here, worked out by hand: x = dlu * w / 4 and
// y = dlu * h / 8, rounded to the nearest pixel.
TEST(DialogUnitsTest, ConvertsWithTheBaseUnitsAsDialogTemplatesDo) {
    struct Row {
        const char* name;
        int baseWidth, baseHeight;
        int dluX, x;  // x = dluX * w / 4, worked out by hand
        int dluY, y;  // y = dluY * h / 8
    };
    const Row rows[] = {
        {"dialog, 6 x 13", 6, 13, 463, 695, 217, 353},       // 694.5 rounds up; 352.625
        {"dialog, 7 x 15", 7, 15, 463, 810, 217, 407},       // 810.25; 406.875
        {"viewport, 7 x 15", 7, 15, 144, 252, 189, 354},     // 252; 354.375
        {"margin, 8 x 16", 8, 16, 7, 14, 7, 14},             // 14; 14
        {"caption, 6 x 13", 6, 13, 35, 53, 8, 13},           // 52.5 rounds up; 13
        {"caption row, 5 x 11", 5, 11, 311, 389, 197, 271},  // 388.75; 270.875
    };
    for (const Row& row : rows) {
        const DialogUnits units(row.baseWidth, row.baseHeight);
        EXPECT_EQ(row.x, units.X(row.dluX)) << row.name << ": " << row.dluX << " across";
        EXPECT_EQ(row.y, units.Y(row.dluY)) << row.name << ": " << row.dluY << " down";
    }
}

TEST_F(MainWindowTest, LayoutFollowsTheTemplateInDialogUnits) {
    // The font's base units, and the template's dialog units converted with them here, so that a
    // wrong conversion in the dialog shows (DialogUnitsTest pins the conversion itself).
    const DialogUnits base(dlg->font());
    const auto X = [&](int dlu) { return qRound(dlu * base.BaseWidth() / 4.0); };
    const auto Y = [&](int dlu) { return qRound(dlu * base.BaseHeight() / 8.0); };
    EXPECT_EQ("main", dlg->windowTitle().toStdString());
    EXPECT_EQ(QSize(X(463), Y(217)), dlg->size()) << "client size";
    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()) << "the dialog must have a fixed size";
    const Qt::WindowFlags flags = dlg->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << "no minimise box";
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << "no maximise box";
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << "a close button";
    EXPECT_FALSE(dlg->windowIcon().isNull()) << "the window icon";
    const QList<QSize> iconSizes = dlg->windowIcon().availableSizes();
    EXPECT_TRUE(iconSizes.contains(QSize(32, 32)) && iconSizes.contains(QSize(16, 16)))
        << "the icon holds a large and a small image";

    struct ViewportRow {
        int id;
        QRect dlu;
    };
    const ViewportRow viewports[] = {{CMainDlg::IDC_VIEWPORT1, {7, 7, 144, 189}},
                                     {CMainDlg::IDC_VIEWPORT2, {160, 7, 144, 189}},
                                     {CMainDlg::IDC_VIEWPORT3, {311, 7, 144, 189}}};
    for (const ViewportRow& row : viewports) {
        const QRect expected =
            QRect(X(row.dlu.x()), Y(row.dlu.y()), X(row.dlu.width()), Y(row.dlu.height()));
        EXPECT_EQ(expected.size(), Viewport(row.id)->size()) << "viewport " << row.id;
        EXPECT_EQ(expected.topLeft(),
                  Viewport(row.id)->mapToGlobal(QPoint(0, 0)) - dlg->mapToGlobal(QPoint(0, 0)))
            << "viewport " << row.id;
        const double ratio = Viewport(row.id)->devicePixelRatio();
        EXPECT_EQ(QSize(qRound(expected.width() * ratio), qRound(expected.height() * ratio)),
                  ClientSize(row.id))
            << "viewport " << row.id << ": the client rectangle is in framebuffer pixels";
    }

    struct CaptionRow {
        const char* text;
        QRect dlu;
    };
    const CaptionRow captions[] = {{"curve K(s)", {63, 197, 35, 8}},
                                   {"curve C(t)", {215, 197, 34, 8}}};
    for (int i = 0; i < 2; ++i) {
        const CaptionRow& row = captions[i];
        const QLabel* label = dlg->GetCaption(i);
        EXPECT_EQ(row.text, label->text().toStdString());
        EXPECT_EQ(QPoint(X(row.dlu.x()), Y(row.dlu.y())), label->pos()) << row.text;
        EXPECT_GE(label->width(), X(row.dlu.width())) << row.text;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << row.text << ": the whole caption must show";
        EXPECT_EQ(Qt::NoFocus, label->focusPolicy()) << row.text << " is no tab stop";
    }

    // The template's creation and stacking order: 1003, 1004, 1002, then the two captions.
    const QObjectList children = dlg->children();
    const std::vector<QObject*> expectedOrder = {dlg->GetViewport(1003), dlg->GetViewport(1004),
                                                 dlg->GetViewport(1002), dlg->GetCaption(0),
                                                 dlg->GetCaption(1)};
    std::vector<QObject*> order;
    for (QObject* child : children) {
        if (std::find(expectedOrder.begin(), expectedOrder.end(), child) != expectedOrder.end()) {
            order.push_back(child);
        }
    }
    EXPECT_TRUE(order == expectedOrder) << "controls created out of the template's order";
    for (int id : {1002, 1003, 1004}) {
        EXPECT_EQ(Qt::NoFocus, dlg->GetViewport(id)->focusPolicy())
            << "viewport " << id << " is no tab stop";
    }
}

// Every way the main window is painted repaints the three viewports, 1002, 1003, 1004, each
// frame finished before the next, all before the call returns: no event is processed meanwhile.
// A size the window system gives the window, as a Wayland compositor may (with Qt 6.8 the
// dialog then loses its title bar's height), is taken back: the dialog asks for its own size
// again. A window system that gives another size again and again keeps it after a few requests,
// so the two do not trade sizes for ever. The sizes are given through the dialog's native window,
// so each comes back from the window system as a size it chose. X11 alone: a Wayland client
// cannot make its compositor configure it (Qt keeps the fixed size there).
TEST_F(MainWindowTest, ASizeTheWindowSystemGivesIsTakenBackAFewTimesThenKept) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs a window system that applies a size the client gives its window";
    }
    const QSize own = dlg->size();
    struct Sizes : QObject {
        std::vector<QSize> seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                seen.push_back(static_cast<QResizeEvent*>(event)->size());
            }
            return false;
        }
    } sizes;
    dlg->installEventFilter(&sizes);
    // Gives the window `other` through its native window and waits until it has it.
    const auto give = [&](QSize other) {
        sizes.seen.clear();
        dlg->windowHandle()->resize(other);
        return QTest::qWaitFor([&] {
            return std::find(sizes.seen.begin(), sizes.seen.end(), other) != sizes.seen.end();
        });
    };
    int given = 0;
    bool kept = false;
    while (!kept && given < 10) {
        ++given;
        const QSize other = own - QSize(given, 33);
        ASSERT_TRUE(give(other)) << "the window never took the size " << other.width() << "x"
                                 << other.height();
        // Time for a request of the dialog's own to come back (it waits 150 ms for the window
        // system to go quiet).
        QTest::qWait(500);
        kept = dlg->size() == other;
        if (!kept) {
            EXPECT_EQ(own, dlg->size()) << "after the size " << given << " given";
        }
    }
    EXPECT_GT(given, 1) << "the first size given was kept: the dialog lost its own size";
    EXPECT_TRUE(kept) << "the dialog asked for its own size after each of " << given
                      << " sizes given";

    // The window back at the dialog's size and left there a while: the allowance is given back,
    // and a later change, of the width alone or of the height alone, is corrected again.
    for (const QSize other : {QSize(own.width() - 40, own.height()), QSize(own.width(), 300)}) {
        dlg->windowHandle()->resize(own);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->size() == own; }));
        QTest::qWait(1500);
        ASSERT_TRUE(give(other)) << "the window never took the size " << other.width() << "x"
                                 << other.height();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->size() == own; }))
            << "a change " << other.width() << "x" << other.height()
            << " after the window had kept its own size was not corrected";
    }
    dlg->removeEventFilter(&sizes);
}

// In each state that the window system sizes (maximised, full-screen), the window takes the
// size it is given.
TEST_F(MainWindowTest, ASizeTheWindowSystemGivesAMaximisedOrFullScreenWindowIsKept) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs a window system that applies a size the client gives its window";
    }
    struct Row {
        const char* name;
        Qt::WindowState state;
        int grow;
    };
    const Row rows[] = {{"maximised", Qt::WindowMaximized, 120},
                        {"full-screen", Qt::WindowFullScreen, 160}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dlg->windowHandle()->setWindowStates(row.state);
        const QSize other = dlg->minimumSize() + QSize(row.grow, row.grow / 2);
        dlg->windowHandle()->resize(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->windowHandle()->size() == other; }));
        QTest::qWait(500);
        EXPECT_EQ(other, dlg->windowHandle()->size()) << "the dialog took its own size back";
        dlg->windowHandle()->setWindowStates(Qt::WindowNoState);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->size() == dlg->minimumSize(); }))
            << "back in the normal state the dialog did not have its own size again";
    }
}

// The same where the compositor gives the size, as a user's desktop does (sway's resize
// command): the window ends at the dialog's own size, whichever way Qt gets there (Qt 6.4 holds
// a Wayland window to its fixed size itself, Qt 6.7 and later leave it to the dialog), and both
// captions show on the compositor's screen. Made full-screen, the window takes what the
// compositor gives it for as long as it stays so (where Qt lets it: 6.7 and later), and has its
// own size again afterwards.
TEST_F(MainWindowTest, OnTheScreenASizeTheCompositorGivesIsTakenBackButNotAFullScreenOne) {
    if (qEnvironmentVariableIsEmpty("SWEEP_COMPOSITOR_COMMAND")) {
        GTEST_SKIP() << "needs a compositor that can be told to resize the window "
                        "(SWEEP_COMPOSITOR_COMMAND)";
    }
    // A known fault, open: with the viewports drawn into the dialog's own window, sway 1.10 and
    // Qt 6.8 now and then keep the window at sway's size (in about one try in ten alone, and in
    // two of three whole suites), where the native child windows never did.
    const QSize own = dlg->size();
    QWindow* window = dlg->windowHandle();
    // The compositor's pixels: Qt's own scaling (QT_SCALE_FACTOR) makes the window larger there.
    const double outputScale = qEnvironmentVariableIsEmpty("SWEEP_OUTPUT_SCALE")
                                   ? 1.0
                                   : qEnvironmentVariable("SWEEP_OUTPUT_SCALE").toDouble();
    const QSize smaller =
        (QSizeF(own - QSize(60, 50)) * ScreenPixelsPerLogicalPixel(window) / outputScale).toSize();
    ASSERT_TRUE(RunCompositorCommand(
        QStringLiteral("resize set %1 px %2 px").arg(smaller.width()).arg(smaller.height())));
    QTest::qWait(1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == own; }))
        << "the window stayed " << window->width() << "x" << window->height() << ", not "
        << own.width() << "x" << own.height();
    const QList<QLabel*> captions = dlg->findChildren<QLabel*>();
    ASSERT_EQ(2, captions.size());
    for (QLabel* caption : captions) {
        EXPECT_TRUE(CompositorsScreenShowsWidget(caption))
            << "the caption \"" << caption->text().toStdString() << "\" is not on the screen";
    }

    ASSERT_TRUE(RunCompositorCommand(QStringLiteral("fullscreen enable")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowStates() & Qt::WindowFullScreen; }))
        << "the window never became full-screen";
    QTest::qWait(1000);
    if (QLibraryInfo::version() >= QVersionNumber(6, 7)) {
        EXPECT_NE(own, window->size()) << "the full-screen window took the dialog's own size back";
    }  // else Qt itself holds the window to its fixed size, full-screen too
    ASSERT_TRUE(RunCompositorCommand(QStringLiteral("fullscreen disable")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == own; }))
        << "after full-screen the window stayed " << window->width() << "x" << window->height();
}

TEST_F(MainWindowTest, PaintOfTheMainWindowRendersTheThreeViewportsInOrderBeforeReturning) {
    struct Row {
        const char* name;
        std::function<void()> paint;
    };
    const Row rows[] = {
        {"a paint sent from viewport 1002", [&] { SendMainWindowPaint(Viewport(1002)); }},
        {"a paint sent from viewport 1003", [&] { SendMainWindowPaint(Viewport(1003)); }},
        {"a paint sent from viewport 1004", [&] { SendMainWindowPaint(Viewport(1004)); }},
    };
    for (const Row& row : rows) {
        recorder.frames.clear();
        row.paint();
        EXPECT_EQ((std::vector<int>{1002, 1003, 1004}), recorder.frames) << row.name;
        EXPECT_EQ(nullptr, QOpenGLContext::currentContext()) << row.name;
    }
}

// What the user sees: the display server's screen shows each viewport's last frame whole and in
// its place, after the first frames, after a drag step and after a turn. On X11 the server's
// image of each viewport; on a Wayland compositor its whole screen, read with its own tool.
TEST_F(MainWindowTest, EveryViewportShowsOnTheScreenTheFrameItRendered) {
    std::string why;
    if (!CanReadTheScreen(&why)) {
        GTEST_SKIP() << why;
    }
    EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture)) << "after the first frames";

    ViewportWidget* editor = Viewport(1003);
    const QPoint from = PixelToLogical(
        editor, PlaneToPixel(GetCurveModel()->bspline.m_controlPoints[0], ClientSize(1003)));
    MousePress(editor, Qt::LeftButton, {}, from);
    DeliverMouseMove(editor, from + QPoint(-20, 30));
    MouseRelease(editor, Qt::LeftButton, {}, from + QPoint(-20, 30));
    ProcessEvents();
    EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture)) << "after a drag step";

    const QImage before = recorder.lastPicture[1004];
    MousePress(Viewport(1004), Qt::LeftButton, {}, QPoint(60, 60));
    DeliverMouseMove(Viewport(1004), QPoint(90, 70));
    MouseRelease(Viewport(1004), Qt::LeftButton, {}, QPoint(90, 70));
    ProcessEvents();
    ASSERT_NE(before, recorder.lastPicture[1004]) << "the turn changed nothing";
    EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture)) << "after a turn";
}

// Shown again after being hidden or minimised, or uncovered by another window, the screen shows
// every viewport's current picture. (A window system may ignore the minimise, as an X server
// without a window manager does; the restore must then leave the window as it was.) On Wayland
// the dialog is hidden and shown, and covered: a client cannot restore a window its compositor
// minimised (mutter, KWin and Weston 14 do minimise it). The program itself has no minimise box,
// and a minimise the compositor makes of its own is never told to it.
TEST_F(MainWindowTest, ShownAgainAfterHidingOrMinimisingEveryViewportIsRepaintedOnTheScreen) {
    QWidget cover;
    cover.setWindowFlag(Qt::FramelessWindowHint);
    cover.setStyleSheet(QStringLiteral("background: magenta"));
    struct Row {
        const char* name;
        std::function<void(CMainDlg&)> away;
        std::function<void(CMainDlg&)> back;
        bool onWayland;
    };
    const Row rows[] = {
        {"hidden and shown", [](CMainDlg& d) { d.hide(); }, [](CMainDlg& d) { d.show(); }, true},
        {"minimised and restored", [](CMainDlg& d) { d.showMinimized(); },
         [](CMainDlg& d) { d.showNormal(); }, false},
        {"under another window",
         [&](CMainDlg& d) {
             cover.setGeometry(d.frameGeometry().adjusted(-20, -20, 20, 20));
             cover.show();
             cover.raise();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
         },
         [&](CMainDlg&) { cover.hide(); }, true},
    };
    for (const Row& row : rows) {
        if (!row.onWayland && QGuiApplication::platformName() != QLatin1String("xcb")) {
            continue;
        }
        SCOPED_TRACE(row.name);
        row.away(*dlg);
        QTest::qWait(200);
        row.back(*dlg);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        for (int id : {1002, 1003, 1004}) {
            // Qt 6.8 on Wayland guesses the scale of a surface made anew until the compositor
            // tells it (the window's first show too): the frames to look for on the screen are
            // those of the ratio the viewport settles at.
            ASSERT_TRUE(GetsRegisteredRatio(Viewport(id))) << "viewport " << id;
            EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.LastFrameFits(id, Viewport(id)); }))
                << "viewport " << id << " has no frame at its ratio once shown again";
        }
        EXPECT_TRUE(ScreenShowsTheFrames(*dlg, recorder.lastPicture));
    }
}

// Every way a viewport's window can go releases its context exactly once, while the context can
// still be made current on the window's surface (so a glDelete* there would work): the dialog
// closed, which destroys its native windows; the dialog ended with Escape and then destroyed,
// which destroys the containers; the dialog destroyed while shown; a viewport shown alone.
// A compositor that is late (a busy desktop; here its process is stopped for 150 ms of every
// 200 ms) while the window opens and during drags in both editors: afterwards every viewport on
// the compositor's screen shows the picture it last rendered, none an old one. Qt's own
// frame-callback timeout applies here (the copies that run this test leave it as Qt has it).
TEST(StalledCompositorTest,
     OnTheScreenEveryViewportShowsItsCurrentPictureAfterTheCompositorWasLate) {
    const QStringList stall =
        QProcess::splitCommand(qEnvironmentVariable("SWEEP_COMPOSITOR_STALL"));
    if (stall.isEmpty()) {
        GTEST_SKIP() << "needs a compositor it can stall (SWEEP_COMPOSITOR_STALL)";
    }
    const auto stallFor = [&](QProcess& stalling, int seconds) {
        stalling.start(stall.first(), stall.mid(1) << QString::number(seconds));
        ASSERT_TRUE(stalling.waitForStarted(5000)) << "could not stall the compositor";
    };
    const auto stalled = [](QProcess& stalling) {
        if (stalling.state() != QProcess::NotRunning) {
            stalling.waitForFinished(30000);
        }
        return stalling.state() == QProcess::NotRunning &&
               stalling.exitStatus() == QProcess::NormalExit && stalling.exitCode() == 0;
    };
    *GetCurveModel() = CurveModel();
    FrameRecorder recorder;
    QProcess startUp;
    stallFor(startUp, 4);
    CMainDlg dlg;
    dlg.Create();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 30000)) << "the window never appeared";
    ASSERT_TRUE(stalled(startUp)) << startUp.readAllStandardError().toStdString();

    QProcess dragging;
    stallFor(dragging, 3);
    struct Drag {
        int id;
        std::vector<CVector3>* points;
        int index;
        CVector3 to;
    };
    CurveModel& model = *GetCurveModel();
    const Drag drags[] = {{CMainDlg::IDC_VIEWPORT1, &model.bezier.m_controlPoints, 1, {-5, -3, 0}},
                          {CMainDlg::IDC_VIEWPORT2, &model.bspline.m_controlPoints, 2, {-6, 7, 0}}};
    for (const Drag& drag : drags) {
        ViewportWidget* editor = dlg.GetViewport(drag.id);
        const QSize size(editor->ClientRectangle().right, editor->ClientRectangle().bottom);
        const QPoint from = PixelToLogical(editor, PlaneToPixel((*drag.points)[drag.index], size));
        const QPoint to = PixelToLogical(editor, PlaneToPixel(drag.to, size));
        MousePress(editor, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 20; ++step) {
            DeliverMouseMove(editor, from + (to - from) * step / 20);
            QTest::qWait(40);
        }
        MouseRelease(editor, Qt::LeftButton, {}, to);
        EXPECT_NEAR(drag.to.x, (*drag.points)[drag.index].x, 0.1) << "the drag missed the point";
    }
    ASSERT_TRUE(stalled(dragging)) << dragging.readAllStandardError().toStdString();
    EXPECT_TRUE(ScreenShowsTheFrames(dlg, recorder.lastPicture));
}

// What Qt tells the window of its exposure, in order: whether it was exposed at each expose
// event.
class ExposureRecord : public QObject {
public:
    std::vector<bool> told;

    // Whether the window was told it is unexposed while it was being shown.
    bool ToldUnexposed() const { return std::find(told.begin(), told.end(), false) != told.end(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            told.push_back(static_cast<QWindow*>(watched)->isExposed());
        }
        return false;
    }
};

// The compositor late once, just as the window opens: its process stopped at the window's first
// frame for 300 ms, so that Qt counts the window unexposed before the compositor has shown it
// (Qt's own frame-callback timeout, 100 ms). Once the compositor goes on, every viewport must
// show its picture on the compositor's screen. Whether Qt told the window "unexposed" depends on
// timing: the window is opened again (a few times at most) until that happened, and the test
// fails where it is known to happen and never did, since it then tested nothing.
TEST(StalledCompositorTest,
     OnTheScreenEveryViewportShowsItsPictureWhenTheWindowsFirstFrameWasLate) {
    const QStringList pidCommand =
        QProcess::splitCommand(qEnvironmentVariable("SWEEP_COMPOSITOR_PID"));
    if (pidCommand.isEmpty()) {
        GTEST_SKIP() << "needs a compositor it can stop (SWEEP_COMPOSITOR_PID)";
    }
    QProcess asked;
    asked.start(pidCommand.first(), pidCommand.mid(1));
    ASSERT_TRUE(asked.waitForFinished(10000));
    const pid_t compositor = asked.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(compositor, 0) << "no compositor process";
    // Stopped from the frame's own thread and let go from another: the main thread may wait
    // on the stopped compositor meanwhile (Qt 6.8 does, showing a window).
    struct StopAtFirstFrame : FrameRecorder {
        pid_t pid = 0;
        std::atomic<bool> stopped{false};
        std::thread goOn;
        void FrameRendered(COpenGLControl& control) override {
            FrameRecorder::FrameRendered(control);
            if (!stopped && kill(pid, SIGSTOP) == 0) {
                stopped = true;
                goOn = std::thread([p = pid] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    kill(p, SIGCONT);
                });
            }
        }
        ~StopAtFirstFrame() override {
            if (goOn.joinable()) {
                goOn.join();
            }
            kill(pid, SIGCONT);  // however the test ends
        }
    };
    const int kMostAttempts = 5;
    bool occurred = false;
    for (int attempt = 1; attempt <= kMostAttempts && !occurred; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        *GetCurveModel() = CurveModel();
        StopAtFirstFrame recorder;
        recorder.pid = compositor;
        ExposureRecord exposures;
        CMainDlg dlg;
        dlg.Create();
        dlg.winId();  // the native window, to be watched from its first exposure on
        dlg.windowHandle()->installEventFilter(&exposures);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.stopped.load(); }, 30000))
            << "no frame was rendered";
        QTest::qWait(400);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 30000)) << "the window never appeared";
        for (int id : {CMainDlg::IDC_VIEWPORT1, CMainDlg::IDC_VIEWPORT2, CMainDlg::IDC_VIEWPORT3}) {
            ASSERT_EQ(1U, recorder.lastPicture.count(id)) << "viewport " << id << " drew nothing";
        }
        EXPECT_TRUE(ScreenShowsTheFrames(dlg, recorder.lastPicture));
        occurred = exposures.ToldUnexposed();
    }
    if (!occurred) {
        // Seen with Qt 6.4 on Weston and mutter, never with sway or KWin, nor with Qt 6.8
        // (tests/gui/CMakeLists.txt says where it is required).
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("SWEEP_LATE_FIRST_FRAME_SEEN"))
            << "in " << kMostAttempts
            << " openings Qt never told the window it was unexposed: the late first frame was "
               "not tested";
        GTEST_SKIP() << "this compositor never made Qt tell the window it was unexposed; the "
                        "window opened whole through the stop";
    }
}

TEST(MainWindowLifetimeTest, ContextsAreCreatedInOrderAndEachReleasedOnceWithTheirSurfaces) {
    struct Row {
        const char* name;
        std::function<void(CMainDlg&)> end;  // what happens before the dialog is destroyed
    };
    const Row rows[] = {
        {"closed", [](CMainDlg& d) { d.close(); }},
        {"ended with Escape", [](CMainDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"destroyed while shown", [](CMainDlg&) {}},
    };
    const std::vector<std::string> created = {"created 1002", "created 1003", "created 1004"};
    const std::vector<std::string> released = {"released 1002", "released 1003", "released 1004"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrameRecorder recorder;
        recorder.capturePictures = false;
        {
            CMainDlg dlg;
            dlg.Create();
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            EXPECT_TRUE(GetsRegisteredRatio(dlg.windowHandle()));
            row.end(dlg);
        }
        std::vector<std::string> contexts;
        for (const std::string& event : recorder.events) {
            if (event.rfind("frame", 0) != 0) {
                contexts.push_back(event);
            }
        }
        ASSERT_EQ(6u, contexts.size()) << ::testing::PrintToString(contexts);
        EXPECT_EQ(created, std::vector<std::string>(contexts.begin(), contexts.begin() + 3));
        // In the order the window system destroys the native windows.
        std::vector<std::string> releases(contexts.begin() + 3, contexts.end());
        std::sort(releases.begin(), releases.end());
        EXPECT_EQ(released, releases);
    }
    {
        SCOPED_TRACE("a viewport shown alone");
        FrameRecorder recorder;
        recorder.capturePictures = false;
        {
            COpenGLControl control;
            std::unique_ptr<ViewportWidget> window =
                MakeLoneViewport(control, 1002, QSize(100, 100));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        const std::vector<std::string> expected = {"created 1002", "released 1002"};
        std::vector<std::string> contexts;
        for (const std::string& event : recorder.events) {
            if (event.rfind("frame", 0) != 0) {
                contexts.push_back(event);
            }
        }
        EXPECT_EQ(expected, contexts);
    }
}

// On Qt 6.4's Wayland platform a frame callback that arrives just as its window is hidden or
// destroyed is destroyed twice, on Qt's frame-event thread and on the main thread, and libwayland
// aborts the process. The main window hidden, ended with Escape, or destroyed while shown, just
// after its frames, first lets the frame callback of its last commit come in. The race itself
// comes once in thousands of windows gone, too seldom for a test to wait for; what is checked is
// that the window waited for the callback, as the wait's own diagnostic says.
TEST_F(MainWindowTest, GoneJustAfterItsFramesTheWindowLetsItsLastFrameCallbackComeInOnQt64Wayland) {
    if (QGuiApplication::platformName() == QLatin1String("xcb") ||
        QLibraryInfo::version() >= QVersionNumber(6, 5)) {
        GTEST_SKIP() << "the frame callbacks race the window's end on Qt 6.4's Wayland platform "
                        "alone; Qt 6.5 destroys them under the window's frame lock";
    }
    static std::vector<std::string> said;
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (context.category != nullptr &&
                std::string(context.category) == "swept.frame.callbacks") {
                said.push_back(message.toStdString());
            }
        });
    QLoggingCategory::setFilterRules(QStringLiteral("swept.frame.callbacks.debug=true"));
    struct Row {
        const char* name;
        std::function<void()> go;
        bool back;  // shown again afterwards
    };
    const Row rows[] = {
        {"hidden", [&] { dlg->hide(); }, true},
        {"ended with Escape", [&] { QTest::keyClick(dlg.get(), Qt::Key_Escape); }, true},
        {"destroyed while shown", [&] { dlg.reset(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        said.clear();
        recorder.frames.clear();
        dlg->OnPaint();
        ASSERT_EQ((std::vector<int>{1002, 1003, 1004}), recorder.frames);
        row.go();
        ASSERT_EQ(1u, said.size()) << "the window went without the wait";
        EXPECT_NE(std::string::npos, said[0].find("came in")) << said[0];
        if (row.back) {
            dlg->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        }
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(before);
}

// The window can be opened and closed again in one process: every context comes and goes exactly
// once per window, and the sanitizer build sees nothing of the program's own left behind.
TEST(MainWindowLifetimeTest, CloseAndReopenReleasesEveryContextOnce) {
    FrameRecorder recorder;
    recorder.capturePictures = false;
    for (int round = 0; round < 2; ++round) {
        CMainDlg dlg;
        dlg.Create();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg)) << "round " << round;
        ViewportWidget* editor = dlg.GetViewport(CMainDlg::IDC_VIEWPORT2);
        MousePress(editor, Qt::LeftButton, {}, QPoint(10, 10));
        MouseMove(editor, QPoint(60, 60));
        MouseRelease(editor, Qt::LeftButton, {}, QPoint(60, 60));
        dlg.close();
    }
    std::map<std::string, int> counts;
    for (const std::string& event : recorder.events) {
        if (event.rfind("frame", 0) != 0) {
            ++counts[event];
        }
    }
    for (const char* id : {"1002", "1003", "1004"}) {
        EXPECT_EQ(2, counts[std::string("created ") + id]) << id;
        EXPECT_EQ(2, counts[std::string("released ") + id]) << id;
    }
    EXPECT_EQ(nullptr, QOpenGLContext::currentContext());
}

// The program as main() runs it: the application object's InitInstance opens the window and
// runs it modally. A drag step in either editor must repaint the three viewports, in order,
// inside the move, with nothing installed by the test.
TEST(ProgramTest, InitInstanceRunsTheWindowAndEveryDragStepRepaintsAllThree) {
    *GetCurveModel() = CurveModel();
    FrameRecorder recorder;
    recorder.capturePictures = false;
    struct Step {
        int id;
        std::vector<int> frames;
        bool moved = false;
    };
    std::vector<Step> steps = {{CMainDlg::IDC_VIEWPORT1, {}}, {CMainDlg::IDC_VIEWPORT2, {}}};
    bool found = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CMainDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr || !QTest::qWaitForWindowExposed(dlg)) {
            return;
        }
        found = true;
        for (Step& step : steps) {
            ViewportWidget* viewport = dlg->GetViewport(step.id);
            const std::vector<CVector3>& points = step.id == CMainDlg::IDC_VIEWPORT1
                                                      ? GetCurveModel()->bezier.m_controlPoints
                                                      : GetCurveModel()->bspline.m_controlPoints;
            const ClientRect& rect = viewport->ClientRectangle();
            const QPoint at =
                PixelToLogical(viewport, PlaneToPixel(points[1], QSize(rect.right, rect.bottom)));
            const CVector3 before = points[1];
            MousePress(viewport, Qt::LeftButton, {}, at);
            recorder.frames.clear();
            DeliverMouseMove(viewport, at + QPoint(25, 15));
            step.frames = recorder.frames;
            step.moved = points[1].x != before.x && points[1].y != before.y;
            MouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(25, 15));
        }
        dlg->close();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    watchdog.start(20000);
    EXPECT_FALSE(theApp.InitInstance()) << "InitInstance returns false, so the program ends";
    ASSERT_TRUE(found) << "InitInstance showed no modal main window";
    // The program's own way out: the window closes, InitInstance returns.
    for (const std::string& event : recorder.events) {
        EXPECT_EQ(std::string::npos, event.find("without its surface")) << event;
    }
    for (const Step& step : steps) {
        EXPECT_TRUE(step.moved) << "viewport " << step.id << ": the drag moved no point";
        EXPECT_EQ((std::vector<int>{1002, 1003, 1004}), step.frames)
            << "viewport " << step.id << ": the frames inside one move";
    }
}

// Escape, Enter and the close button each end the modal run, wherever the keyboard focus sits.
TEST(MainWindowLifetimeTest, EscapeEnterAndCloseEachEndTheModalRun) {
    struct Row {
        const char* name;
        std::function<void(CMainDlg&)> act;
    };
    const Row rows[] = {
        {"Escape in the dialog", [](CMainDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Enter in the dialog", [](CMainDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"Escape in a viewport",
         [](CMainDlg& d) {
             QTest::keyClick(d.GetViewport(CMainDlg::IDC_VIEWPORT3), Qt::Key_Escape);
         }},
        {"Enter in a viewport",
         [](CMainDlg& d) {
             QTest::keyClick(d.GetViewport(CMainDlg::IDC_VIEWPORT1), Qt::Key_Enter);
         }},
        {"close button", [](CMainDlg& d) { d.close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMainDlg dlg;
        bool acted = false;
        QTimer::singleShot(0, &dlg, [&] {
            if (QTest::qWaitForWindowExposed(&dlg)) {
                acted = true;
                row.act(dlg);
            }
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&watchdog, &QTimer::timeout, &dlg, [&] {
            timedOut = true;
            dlg.done(-1);
        });
        watchdog.start(10000);
        dlg.DoModal();
        EXPECT_TRUE(acted) << row.name;
        EXPECT_FALSE(timedOut) << row.name << " did not end the modal run";
    }
}

}  // namespace
