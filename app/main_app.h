#pragma once

// CMainApp: the application object. InitInstance runs the main window modally and returns false,
// so the program ends when the window closes.
class CMainApp {
public:
    bool InitInstance();
};

extern CMainApp theApp;
