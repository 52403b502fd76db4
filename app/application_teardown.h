#pragma once

// ApplicationTeardown: bounds the time the application object's destructor may take where Qt's
// teardown is known to wait for ever, and nowhere else. Armed just before the application object
// goes and disarmed once it has gone; the process then ends through the normal exit, with its
// exit handlers and static destructors.
//
// Where it is needed (Qt's Wayland platform, see application_teardown.cpp) and the teardown has
// not finished within its time, it says so in one line on standard error and ends the process
// through exit(), so that what tools attached to the process write at exit (coverage data, a
// leak report, a recording of the OpenGL calls) is still written.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ApplicationTeardown {
public:
    // `program` begins the line said when the teardown is given up.
    explicit ApplicationTeardown(std::string program);
    ~ApplicationTeardown();
    ApplicationTeardown(const ApplicationTeardown&) = delete;
    ApplicationTeardown& operator=(const ApplicationTeardown&) = delete;

    // Starts the watch if the platform needs it; call while the application object still
    // stands. `status` is the process's exit status should the watch end it.
    void Arm(int status);
    // The application object has gone: stops the watch.
    void Disarm();

    // The time the teardown may take before the watch ends the process.
    static constexpr int kSeconds = 2;

private:
    void Watch(int status);

    std::string m_program;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watch;
};
