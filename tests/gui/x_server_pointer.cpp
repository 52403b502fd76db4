#include "tests/gui/x_server_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XServerPointer::XServerPointer() {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &m_startX, &m_startY, &x,
                  &y, &mask);
}

XServerPointer::~XServerPointer() {
    if (m_display == nullptr) {
        return;
    }
    for (unsigned int button = 1; button < 32; ++button) {
        if (m_held & (1u << button)) {
            Release(button);
        }
    }
    MoveTo(m_startX, m_startY);
    XCloseDisplay(m_display);
}

bool XServerPointer::IsWindowAt(unsigned long window, int x, int y) const {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    return XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &rootX,
                                 &rootY, &child) &&
           rootX == x && rootY == y;
}

void XServerPointer::MoveTo(int x, int y) {
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    XSync(m_display, False);
}

void XServerPointer::Press(unsigned int button) {
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XSync(m_display, False);
    m_held |= 1u << button;
}

void XServerPointer::Release(unsigned int button) {
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
    m_held &= ~(1u << button);
}
