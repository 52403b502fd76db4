#pragma once

#include <vector>

struct _XDisplay;

// A window as the X server has it: its id, and its place on the screen in root-window pixels.
struct XWindowPlace {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    // For a place inside a window (a viewport in the program's window `id`): where that window is.
    int windowX = 0, windowY = 0;
};

// The pointer of the X server the tests run on, driven through the server's test extension. The
// server itself then sends the events to whatever window it chooses, keeping the pointer for the
// window a button was pressed in until every button is up, exactly as it does for a user's mouse.
// Positions are in root-window (screen) pixels.
class XServerPointer {
public:
    // The pointer of the X server `display` names (DISPLAY's when null): the tests' own, or
    // that of the X server a compositor runs nested in, which the compositor takes for its own.
    explicit XServerPointer(const char* display = nullptr);
    // Lets go of any button still held and puts the pointer back where it was, so a test that
    // stops half-way through a drag leaves the server's pointer as it found it.
    ~XServerPointer();
    XServerPointer(const XServerPointer&) = delete;
    XServerPointer& operator=(const XServerPointer&) = delete;

    // Whether the display could be opened and has the test extension.
    bool IsAvailable() const { return m_display != nullptr; }
    // Whether the server has the top-left pixel of `window` at (x, y) on the screen. A client's
    // own idea of where its window is runs ahead of the server's until its requests are through.
    bool IsWindowAt(unsigned long window, int x, int y) const;
    // The mapped top-level window of process `pid` (by its _NET_WM_PID) and its mapped child
    // windows, left to right; false while there is none.
    bool FindWindowOfProcess(long pid, XWindowPlace* window,
                             std::vector<XWindowPlace>* children) const;
    // Each returns once the server has taken the event.
    void MoveTo(int x, int y);
    void Press(unsigned int button);  // 1 left, 3 right
    void Release(unsigned int button);
    // Presses and releases the key that gives `keysym` (XK_Escape, say).
    void TypeKey(unsigned long keysym);

private:
    _XDisplay* m_display = nullptr;
    unsigned int m_held = 0;  // bit n: button n is down
    int m_startX = 0;
    int m_startY = 0;
};
