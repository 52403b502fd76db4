#include "app/main_app.h"

#include "app/main_dlg.h"

CMainApp theApp;

// The dialog is the main window: the editors' repaint requests find it as the window their
// viewports sit in.
bool CMainApp::InitInstance() {
    CMainDlg dlg;
    dlg.DoModal();
    return false;
}
