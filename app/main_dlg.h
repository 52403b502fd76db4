#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>

#include <string>

#include "views/bezier_curve_editor_control.h"
#include "views/bspline_editor_control.h"
#include "views/cylinder_view.h"

class QLabel;
class QWidget;
class ViewportWidget;

// CMainDlg: the program's one window, a fixed-size dialog with the three viewports side by side
// (the trajectory editor, the cross-section editor, the swept surface) and a caption under each
// editor. A paint of the main window repaints the three viewports in the order 1002, 1003, 1004,
// each frame finished before the next starts: this is how an edit reaches every view. An editor
// asks for it with SendMainWindowPaint, which reaches event() below.
class CMainDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 102, IDC_VIEWPORT1 = 1002, IDC_VIEWPORT2 = 1003, IDC_VIEWPORT3 = 1004 };

    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Runs OnInitDialog and centres the window, once; DoModal does it before the run.
    void Create();
    // Runs the dialog modally; returns when it closes.
    int DoModal();
    // Binds the template's viewports to the members.
    void DoDataExchange();
    // Creates the three OpenGL contexts, in the order 1002, 1003, 1004, and sets the icon.
    bool OnInitDialog();
    // Repaints the three viewports in order, synchronously.
    void OnPaint();
    // Destroys the viewports; each releases its context on the way.
    void DestroyWindow();
    // When a viewport has no OpenGL context, tells the user in one message box: the pictures
    // cannot be drawn, the platform's reason, and what usually helps. Runs once, just after the
    // window first shows.
    void ReportMissingOpenGL();
    // The text of that box for the given reason.
    static std::string MissingOpenGLText(const std::string& reason);

    ViewportWidget* GetViewport(int id) const;
    QLabel* GetCaption(int index) const { return m_captions[index]; }

    CylinderView m_sweepView;
    BSplineEditorControl m_bsplineEditor;
    BezierCurveEditorControl m_bezierEditor;
    QIcon m_hIcon;

protected:
    // Takes the viewports' main-window paint (SendMainWindowPaint) to OnPaint, synchronously.
    bool event(QEvent* event) override;
    // Hiding goes through here, whoever hides the dialog (closing it, ending its run): the window
    // lets its last frame callback come in first where Qt needs that (frame_callbacks.h).
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateFromTemplate();
    // Asks for the dialog's own size again when the window system gives its window another one
    // in its normal state: at once the first two times in a row, later once the window system
    // has left the size alone for a moment (RequestOwnSize).
    void KeepOwnSize();
    void RequestOwnSize();

    ViewportWidget* m_viewports[3] = {nullptr, nullptr, nullptr};
    QLabel* m_captions[2] = {nullptr, nullptr};
    bool m_created = false;
    bool m_openGLChecked = false;
    int m_sizeRequests = 0;        // in a row, since the window last held its own size a while
    QElapsedTimer m_ownSizeSince;  // since the window has had the dialog's size, if it has
    bool m_sizeRequestQueued = false;
    QTimer m_sizeRequestTimer;  // runs from the window system's last change of the size
};
