#include "app/main_app.h"

#include "app/main_dlg.h"
#include "viewport/window_system.h"

CMainApp theApp;

bool CMainApp::InitInstance() {
    CMainDlg dlg;
    // The main window: the editors' repaint requests go to it.
    SetMainWindowPaintHandler([&dlg] { dlg.OnPaint(); });
    dlg.DoModal();
    SetMainWindowPaintHandler(nullptr);
    return false;
}
