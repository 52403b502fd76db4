// The main window: its layout in dialog units, the contexts' lifetime, the repaint broadcast,
// and the keyboard and close commands that end the modal run.
#include <QLabel>
#include <QOpenGLContext>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

#include "app/dialog_units.h"
#include "tests/gui/gui_support.h"

namespace {

TEST_F(MainWindowTest, LayoutFollowsTheTemplateInDialogUnits) {
    const DialogUnits units(dlg->font());
    EXPECT_EQ("main", dlg->windowTitle().toStdString());
    EXPECT_EQ(QSize(units.X(463), units.Y(217)), dlg->size()) << "client size";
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
            units.Rect(row.dlu.x(), row.dlu.y(), row.dlu.width(), row.dlu.height());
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
        EXPECT_EQ(QPoint(units.X(row.dlu.x()), units.Y(row.dlu.y())), label->pos()) << row.text;
        EXPECT_GE(label->width(), units.X(row.dlu.width())) << row.text;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << row.text << ": the whole caption must show";
        EXPECT_EQ(Qt::NoFocus, label->focusPolicy()) << row.text << " is no tab stop";
    }

    // The template's creation and stacking order: 1003, 1004, 1002, then the two captions.
    const QObjectList children = dlg->children();
    const std::vector<QObject*> expectedOrder = {
        dlg->GetViewportContainer(1003), dlg->GetViewportContainer(1004),
        dlg->GetViewportContainer(1002), dlg->GetCaption(0), dlg->GetCaption(1)};
    std::vector<QObject*> order;
    for (QObject* child : children) {
        if (std::find(expectedOrder.begin(), expectedOrder.end(), child) != expectedOrder.end()) {
            order.push_back(child);
        }
    }
    EXPECT_TRUE(order == expectedOrder) << "controls created out of the template's order";
    for (int id : {1002, 1003, 1004}) {
        EXPECT_EQ(Qt::NoFocus, dlg->GetViewportContainer(id)->focusPolicy())
            << "viewport " << id << " is no tab stop";
    }
}

TEST_F(MainWindowTest, PaintOfTheMainWindowRendersTheThreeViewportsInOrderBeforeReturning) {
    recorder.frames.clear();
    SendMainWindowPaint(Viewport(1002));
    // No event has been processed since: the three frames ran inside the call.
    const std::vector<int> expected = {1002, 1003, 1004};
    EXPECT_EQ(expected, recorder.frames);
    EXPECT_EQ(nullptr, QOpenGLContext::currentContext());
}

TEST(MainWindowLifetimeTest, ContextsAreCreatedInOrderAndEachReleasedOnceAtClose) {
    FrameRecorder recorder;
    recorder.capturePictures = false;
    {
        CMainDlg dlg;
        dlg.Create();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_TRUE(HasRegisteredRatio(dlg.windowHandle()));
        dlg.close();
    }
    std::vector<std::string> contexts;
    for (const std::string& event : recorder.events) {
        if (event.rfind("frame", 0) != 0) {
            contexts.push_back(event);
        }
    }
    const std::vector<std::string> expected = {"created 1002",  "created 1003",  "created 1004",
                                               "released 1002", "released 1003", "released 1004"};
    EXPECT_EQ(expected, contexts);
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
        ViewportWindow* editor = dlg.GetViewport(CMainDlg::IDC_VIEWPORT2);
        QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(editor, QPoint(60, 60));
        QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(60, 60));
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
