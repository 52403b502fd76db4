/*
 * Drives the X server's pointer and keyboard through XTEST on a connection of its own, and asks
 * the server where windows lie. The constructor saves the pointer's position, Press and Release
 * keep a mask of held buttons, and the destructor uses both to undo what a test left behind. Apart
 * from the destructor, the methods use the connection without checking it, so IsAvailable must
 * hold first.
 */
#include "tests/gui/x_server_pointer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

XServerPointer::XServerPointer(const char* display) {
    m_display = XOpenDisplay(display);
    if (m_display == nullptr) {
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Without the extension no event can be sent, so the connection is dropped and the null
    // pointer makes IsAvailable false.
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
    // Buttons are let go before the pointer moves back, or the return trip would extend the drag.
    // Bit 0 is skipped because X numbers buttons from 1.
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
    // Translating the window's own (0, 0) to the root gives its position however deeply it is
    // nested.
    return XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &rootX,
                                 &rootY, &child) &&
           rootX == x && rootY == y;
}

void XServerPointer::MoveTo(int x, int y) {
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    // XSync waits until the server has processed the request; False keeps events already queued on
    // this connection.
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

void XServerPointer::TypeKey(unsigned long keysym) {
    const unsigned int keycode = XKeysymToKeycode(m_display, keysym);
    XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    XSync(m_display, False);
}

namespace {

bool PlaceOf(Display* display, Window window, XWindowPlace* place) {
    XWindowAttributes attributes;
    // IsViewable also requires every ancestor to be mapped, so a mapped child of an unmapped
    // window is turned down.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
    Window child = 0;
    place->id = window;
    place->width = attributes.width;
    place->height = attributes.height;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place->x,
                                 &place->y, &child);
}

long ProcessOf(Display* display, Window window) {
    // True asks only for an existing atom: if nobody has created it, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) {
        return -1;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands back format 32 items as longs, 8 bytes each on 64-bit Linux, hence the cast
        // to unsigned long.
        if (format == 32 && count == 1) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

std::vector<Window> ChildrenOf(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

}  // namespace

bool XServerPointer::FindWindowOfProcess(long pid, XWindowPlace* window,
                                         std::vector<XWindowPlace>* children) const {
    for (Window top : ChildrenOf(m_display, DefaultRootWindow(m_display))) {
        if (ProcessOf(m_display, top) != pid || !PlaceOf(m_display, top, window)) {
            continue;
        }
        // Cleared only once a window matches, so a false return leaves the caller's list as it
        // was.
        children->clear();
        for (Window child : ChildrenOf(m_display, top)) {
            XWindowPlace place;
            if (PlaceOf(m_display, child, &place)) {
                children->push_back(place);
            }
        }
        // XQueryTree lists children in stacking order, which says nothing about their position, so
        // they are sorted by x.
        std::sort(children->begin(), children->end(),
                  [](const XWindowPlace& a, const XWindowPlace& b) { return a.x < b.x; });
        return true;
    }
    return false;
}
