#include "app/main_dlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "app/dialog_units.h"
#include "app/frame_callbacks.h"
#include "app/wayland_platform.h"
#include "viewport/viewport_widget.h"

#include "app/resources/icon_16.xpm"
#include "app/resources/icon_32.xpm"

namespace {

struct ViewportTemplate {
    int id;
    int x, y, width, height;
};

struct CaptionTemplate {
    const char* text;
    int x, y, width, height;
};

// The template's controls in their creation (and stacking) order.
const ViewportTemplate kViewports[] = {
    {CMainDlg::IDC_VIEWPORT2, 160, 7, 144, 189},
    {CMainDlg::IDC_VIEWPORT3, 311, 7, 144, 189},
    {CMainDlg::IDC_VIEWPORT1, 7, 7, 144, 189},
};
const CaptionTemplate kCaptions[] = {
    {"curve K(s)", 63, 197, 35, 8},
    {"curve C(t)", 215, 197, 34, 8},
};
const int kDialogWidth = 463;
const int kDialogHeight = 217;

int Slot(int id) {
    return id - CMainDlg::IDC_VIEWPORT1;
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent) {
    m_sizeRequestTimer.setSingleShot(true);
    connect(&m_sizeRequestTimer, &QTimer::timeout, this, &CMainDlg::RequestOwnSize);
    m_hIcon.addPixmap(QPixmap(icon_32_xpm));
    m_hIcon.addPixmap(QPixmap(icon_16_xpm));
    CreateFromTemplate();
}

CMainDlg::~CMainDlg() {
    // Destroyed while shown: the window goes as if hidden.
    if (isVisible()) {
        LetTheLastFrameCallbackComeIn(windowHandle());
    }
    DestroyWindow();
}

void CMainDlg::setVisible(bool visible) {
    if (!visible) {
        m_sizeRequestTimer.stop();
    }
    if (!visible && isVisible()) {
        LetTheLastFrameCallbackComeIn(windowHandle());
    }
    QDialog::setVisible(visible);
}

void CMainDlg::CreateFromTemplate() {
    setWindowTitle(QStringLiteral("main"));
    // No minimise or maximise box; a window of its own with a task-bar entry.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QString::fromUtf8("굴림"));
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    setFont(font);
    const DialogUnits units(font);
    setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));

    for (const ViewportTemplate& t : kViewports) {
        auto* viewport = new ViewportWidget(this);
        viewport->SetMainWindow(this);
        viewport->setGeometry(units.Rect(t.x, t.y, t.width, t.height));
        m_viewports[Slot(t.id)] = viewport;
    }
    for (int i = 0; i < 2; ++i) {
        const CaptionTemplate& t = kCaptions[i];
        auto* label = new QLabel(QString::fromUtf8(t.text), this);
        label->setFocusPolicy(Qt::NoFocus);
        QRect rect = units.Rect(t.x, t.y, t.width, t.height);
        // A fallback font wider than the original's must not clip the caption: grow to fit.
        const QSize needed = label->sizeHint();
        rect.setWidth(std::max(rect.width(), needed.width()));
        rect.setHeight(std::max(rect.height(), needed.height()));
        label->setGeometry(rect);
        m_captions[i] = label;
    }
    DoDataExchange();
}

void CMainDlg::DoDataExchange() {
    m_sweepView.SubclassWindow(IDC_VIEWPORT3, m_viewports[Slot(IDC_VIEWPORT3)]);
    m_bsplineEditor.SubclassWindow(IDC_VIEWPORT2, m_viewports[Slot(IDC_VIEWPORT2)]);
    m_bezierEditor.SubclassWindow(IDC_VIEWPORT1, m_viewports[Slot(IDC_VIEWPORT1)]);
}

void CMainDlg::Create() {
    if (m_created) {
        return;
    }
    m_created = true;
    OnInitDialog();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}

bool CMainDlg::OnInitDialog() {
    m_bezierEditor.InitializeOpenGL();
    m_bsplineEditor.InitializeOpenGL();
    m_sweepView.InitializeOpenGL();
    setWindowIcon(m_hIcon);
    return true;
}

int CMainDlg::DoModal() {
    Create();
    return exec();
}

ViewportWidget* CMainDlg::GetViewport(int id) const {
    return m_viewports[Slot(id)];
}

void CMainDlg::OnPaint() {
    // A minimised window shows the desktop's icon for it; there is nothing to draw.
    if (isMinimized()) {
        return;
    }
    // Each frame goes to the display server as soon as it is in the window, the edited
    // viewport's first: sent with the third, it missed mutter's next frame more often.
    for (int id : {IDC_VIEWPORT1, IDC_VIEWPORT2, IDC_VIEWPORT3}) {
        if (ViewportWidget* viewport = m_viewports[Slot(id)]) {  // null once destroyed
            viewport->PaintNow();
            SendQueuedWaylandRequests();
        }
    }
}

bool CMainDlg::event(QEvent* event) {
    if (event->type() == MainWindowPaintEvent()) {
        OnPaint();
        return true;
    }
    return QDialog::event(event);
}

void CMainDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_sizeRequests = 0;
    m_ownSizeSince.invalidate();
    // The native window of this show (closing the dialog destroys it, and a later show makes
    // another).
    connect(windowHandle(), &QWindow::widthChanged, this, &CMainDlg::KeepOwnSize,
            Qt::UniqueConnection);
    connect(windowHandle(), &QWindow::heightChanged, this, &CMainDlg::KeepOwnSize,
            Qt::UniqueConnection);
    // Back in the normal state from a maximised or full-screen one, where the window system
    // leaves the size it gave (an X server without a window manager does).
    connect(windowHandle(), &QWindow::windowStateChanged, this, &CMainDlg::KeepOwnSize,
            Qt::UniqueConnection);
    if (!m_openGLChecked) {
        m_openGLChecked = true;
        // Queued, so the window is on the screen behind the box.
        QMetaObject::invokeMethod(this, &CMainDlg::ReportMissingOpenGL, Qt::QueuedConnection);
    }
}

// The dialog has one size, but a window system can still give its window another. Since Qt 6.7,
// Qt no longer holds a window to its minimum and maximum size on Wayland, and on a compositor
// that tells the client to draw the title bar only in its first configure, Qt adds the bar but
// keeps the window's outer size: the dialog loses the bar's height and the borders' width
// (without a resize event to the widget). Asking for the size again commits the window with its
// bar, and the compositor then agrees. A window system's size is taken back only in the normal
// state: a maximised or full-screen window takes the size it is given, as the shell protocol
// requires.
//
// The first two requests of a row go at once (KWin 6 with Qt 6.8 takes two at the first show);
// a later one waits until the window system has left the size alone for a moment. sway (1.10)
// answers every commit of a floating window whose size differs from the last one it saw with a
// configure of that size, a few milliseconds later and more under load. Asked for at once every
// time, the dialog's size was committed before the echo of sway's own size came back, the echo put
// the window back at sway's size, that commit was echoed again, and the two traded sizes until the
// requests ran out (with Qt 6.8, in about one whole test suite in three). Once the echoes are in,
// the request is the last change and its own echo agrees.
//
// Eight requests at most in a row: a window system that holds the window to another size (a
// screen smaller than the window) keeps it, rather than the two trading sizes for ever. Once the
// window has held the dialog's size for a while, a later change is corrected again.
void CMainDlg::KeepOwnSize() {
    constexpr int kMostSizeRequests = 8;
    constexpr qint64 kSettledMilliseconds = 1000;
    constexpr int kRequestsAtOnce = 2;
    constexpr int kQuietMilliseconds = 150;
    QWindow* window = windowHandle();
    if (window->size() == minimumSize()) {
        if (!m_ownSizeSince.isValid()) {
            m_ownSizeSince.start();
        }
        return;
    }
    if (m_ownSizeSince.isValid() && m_ownSizeSince.elapsed() >= kSettledMilliseconds) {
        m_sizeRequests = 0;
    }
    m_ownSizeSince.invalidate();
    if (window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Back in the normal state, the size the window system gives is a new one to take back.
        m_sizeRequests = 0;
        m_sizeRequestTimer.stop();
        return;
    }
    if (m_sizeRequests < kRequestsAtOnce) {
        if (!m_sizeRequestQueued) {
            m_sizeRequestQueued = true;
            // Queued: the window system's change (its width and its height) finishes first. The
            // title-bar case is then corrected before the window's first frame is on the screen.
            QMetaObject::invokeMethod(this, &CMainDlg::RequestOwnSize, Qt::QueuedConnection);
        }
    } else if (m_sizeRequests < kMostSizeRequests) {
        m_sizeRequestTimer.start(kQuietMilliseconds);  // again from this change
    }
}

void CMainDlg::RequestOwnSize() {
    m_sizeRequestQueued = false;
    QWindow* window = windowHandle();  // none once the dialog has closed
    if (window != nullptr &&
        !(window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        ++m_sizeRequests;
        window->resize(minimumSize());
    }
}

std::string CMainDlg::MissingOpenGLText(const std::string& reason) {
    return "The pictures cannot be drawn: no OpenGL is available on this display.\n\n"
           "Reason: " +
           reason +
           ".\n\n"
           "What usually helps: install the Mesa OpenGL drivers (the package libgl1-mesa-dri). "
           "On a remote or virtual display, start the program with LIBGL_ALWAYS_SOFTWARE=1.";
}

void CMainDlg::ReportMissingOpenGL() {
    const COpenGLControl* const viewports[] = {&m_bezierEditor, &m_bsplineEditor, &m_sweepView};
    for (const COpenGLControl* viewport : viewports) {
        // A context released since (the window closed before this ran) is no failure.
        if (!viewport->HasContext() && !viewport->GetFailureReason().empty() && isVisible()) {
            // One box for the window; each viewport has said why on standard error as well.
            ShowWarningBox(QCoreApplication::applicationName().toStdString(),
                           MissingOpenGLText(viewport->GetFailureReason()));
            return;
        }
    }
}

// Escape cancels and Enter confirms; the dialog has no buttons, so both just end the run.
void CMainDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
            accept();
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CMainDlg::DestroyWindow() {
    for (ViewportWidget*& viewport : m_viewports) {
        delete viewport;  // releases its context on the way
        viewport = nullptr;
    }
}
