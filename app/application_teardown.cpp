#include "app/application_teardown.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/wayland_platform.h"

namespace {

// Qt's Wayland platform (qtwayland's qwaylanddisplay.cpp, the same in Qt 6.4.2 and 6.8) reads
// the compositor's events on two threads of its own, QWaylandDisplay's EventThread: one for the
// main queue, for which the main thread prepares each read (readAndDispatchEvents), and one for
// the frame callbacks' queue. ~QWaylandDisplay stops the first, then the second. When the first
// is told to quit just after the main thread prepared a read for it, EventThread::waitForReading
// returns false and run() leaves its loop without reading or cancelling that read; if the second
// thread then has events to read, wl_display_read_events waits for the first thread's read,
// which never comes, and EventThread::stop waits for the second thread for ever. Seen with KWin:
// the window had gone and the process lingered. Nothing on the X11 platform waits like this.
bool TeardownCanWaitForEver() {
    return IsWaylandPlatform();
}

}  // namespace

ApplicationTeardown::ApplicationTeardown(std::string program) : m_program(std::move(program)) {}

ApplicationTeardown::~ApplicationTeardown() {
    Disarm();
}

void ApplicationTeardown::Arm(int status) {
    if (m_watch.joinable() || !TeardownCanWaitForEver()) {
        return;
    }
    m_done = false;
    m_watch = std::thread([this, status] { Watch(status); });
}

void ApplicationTeardown::Disarm() {
    if (!m_watch.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_done = true;
    }
    m_wake.notify_one();
    m_watch.join();
}

void ApplicationTeardown::Watch(int status) {
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_wake.wait_for(lock, std::chrono::seconds(kSeconds), [this] { return m_done; })) {
            return;
        }
    }
    std::fprintf(stderr,
                 "%s: Qt's Wayland platform did not finish closing within %d s; ending without "
                 "it\n",
                 m_program.c_str(), kSeconds);
    std::fflush(stderr);
    // The exit handlers and static destructors run on this thread while the main thread stays
    // parked in Qt's teardown. Should one of them wait for that thread, a last watch ends the
    // process without them.
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        _exit(status);
    }).detach();
    std::exit(status);
}
