#pragma once

// StartUpMessages: what the user sees on standard error while Qt opens the display.
//
// From construction until Release(), Qt's warnings about its platforms (category qt.qpa.*, and
// the uncategorised ones the platforms give, such as the Wayland platform's "Failed to create
// wl_display") are held back; every other message, and every debug message (which only a user's
// logging rules or QT_DEBUG_PLUGINS switch on), goes out at once as Qt would print it.
//
// When Qt can open no display, it ends with a fatal message (an abort, with advice to reinstall
// that does not apply), or aborts at the first platform warning when QT_FATAL_WARNINGS made it
// fatal. Instead the program says in one line which platforms Qt tried and why each failed, as Qt
// reported them, and ends with status 1. When the start succeeds, Release() lets the held
// messages out as Qt would have printed them.
class StartUpMessages {
public:
    // `program` begins the line said when no display can be opened.
    explicit StartUpMessages(const char* program);
    ~StartUpMessages();
    StartUpMessages(const StartUpMessages&) = delete;
    StartUpMessages& operator=(const StartUpMessages&) = delete;

    // The application object stands: Qt's own message handling from now on.
    void Release();

private:
    bool m_released = false;
};
