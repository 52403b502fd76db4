// An endurance run through a display server: starts the program as a session would, finds its
// three viewports on the server's screen, and sends random pointer input through the server's
// own pointer (XTEST) until the count of events is reached, checking as it goes, black-box:
//
//   - after every gesture the program is alive, and a gesture that drags a control point, turns
//     or zooms has made it draw;
//   - at every checkpoint (at least every --check-every events) a control point dragged to a
//     known spot shows there on the screen, each viewport on the screen shows the frame it last
//     rendered (kept by the library preloaded into the program, frame_record.cpp), no OpenGL
//     error was pending at any swap, and the program's memory is sampled;
//   - at the end, memory after the warm-up grew by at most 1 MiB per 100,000 events, and the
//     program ends on Escape with status 0.
//
// The screen is the X server's root window in DISPLAY: the program's own on X11, or the picture
// of a compositor nested in that X server, which takes its pointer as the Wayland pointer.
//
//   soak --preload LIB [--events N] [--seed S] [--check-every N] [--cover PROGRAM]
//        [--out DIR] -- PROGRAM [ARGS...]
//
// A failure prints the seed, the events so far and the last gestures, saves the screen and the
// frames to DIR (PPM) and exits with 1; the same seed replays the same gestures.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/soak/frame_record.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Point {
    int x, y;
};

struct Rect {
    int x, y, width, height;
    bool Contains(Point p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    Point Centre() const { return {x + width / 2, y + height / 2}; }
};

// An RGB image, top row first, pixels as 0xrrggbb.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SameWithin(uint32_t a, uint32_t b) {
    const int kTolerance = 2;  // levels per channel, as the suite's screen comparison
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > kTolerance) {
            return false;
        }
    }
    return true;
}

bool WritePpm(const std::string& path, const Image& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    for (uint32_t pixel : image.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                      static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

// The record the preloaded library keeps: a file in shared memory both processes map.
class FrameRecord {
public:
    bool Create() {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        m_path = std::string(folder) + "/swept-surface-soak-XXXXXX";
        const int fd = mkstemp(m_path.data());
        if (fd < 0 || ftruncate(fd, soak::kRecordBytes) != 0) {
            return false;
        }
        void* map = mmap(nullptr, soak::kRecordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED) {
            return false;
        }
        m_header = static_cast<soak::RecordHeader*>(map);
        m_header->magic = soak::kRecordMagic;
        return true;
    }
    ~FrameRecord() {
        if (m_header != nullptr) {
            munmap(m_header, soak::kRecordBytes);
            unlink(m_path.c_str());
        }
    }
    const std::string& Path() const { return m_path; }
    uint64_t Swaps() const { return __atomic_load_n(&m_header->swaps, __ATOMIC_ACQUIRE); }
    uint64_t GlErrors() const { return m_header->glErrors; }
    uint32_t FirstGlError() const { return m_header->firstGlError; }
    uint32_t PlantedSkips() const { return m_header->plantedSkips; }
    int Surfaces() const { return static_cast<int>(m_header->surfaceCount); }
    uint64_t SurfaceSwaps(int i) const { return m_header->surfaces[i].swaps; }
    // Surface i's last frame, or nothing while it is being written.
    std::optional<Image> Frame(int i) const {
        const soak::SurfaceRecord& surface = m_header->surfaces[i];
        const uint64_t before = __atomic_load_n(&surface.sequence, __ATOMIC_ACQUIRE);
        if (before % 2 != 0 || surface.width <= 0) {
            return std::nullopt;
        }
        Image image;
        image.width = surface.width;
        image.height = surface.height;
        image.pixels.resize(size_t(image.width) * image.height);
        const auto* rgba = reinterpret_cast<const unsigned char*>(m_header) + soak::FrameOffset(i);
        for (int y = 0; y < image.height; ++y) {
            const unsigned char* row = rgba + size_t(image.height - 1 - y) * image.width * 4;
            for (int x = 0; x < image.width; ++x) {
                image.pixels[size_t(y) * image.width + x] =
                    (uint32_t(row[4 * x]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x + 2];
            }
        }
        if (__atomic_load_n(&surface.sequence, __ATOMIC_ACQUIRE) != before) {
            return std::nullopt;
        }
        return image;
    }

private:
    std::string m_path;
    soak::RecordHeader* m_header = nullptr;
};

// Where `frame` appears whole on `screen` (within the tolerance); probes of its rarest colours
// turn down nearly every place at once.
std::optional<Point> FindOnScreen(const Image& screen, const Image& frame) {
    std::vector<std::pair<uint32_t, int>> counts;
    {
        std::vector<uint32_t> sorted = frame.pixels;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size();) {
            size_t j = i;
            while (j < sorted.size() && sorted[j] == sorted[i]) {
                ++j;
            }
            counts.emplace_back(sorted[i], int(j - i));
            i = j;
        }
    }
    auto frequency = [&](uint32_t colour) {
        return std::lower_bound(counts.begin(), counts.end(), std::make_pair(colour, 0))->second;
    };
    std::vector<std::pair<int, Point>> byRarity;
    for (int y = 0; y < frame.height; y += 3) {
        for (int x = (y / 3) % 3; x < frame.width; x += 3) {
            byRarity.push_back({frequency(frame.At(x, y)), {x, y}});
        }
    }
    std::stable_sort(byRarity.begin(), byRarity.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Point> probes;
    for (size_t i = 0; i < byRarity.size() && probes.size() < 32; i += 1 + byRarity.size() / 200) {
        probes.push_back(byRarity[i].second);
    }
    for (int oy = 0; oy + frame.height <= screen.height; ++oy) {
        for (int ox = 0; ox + frame.width <= screen.width; ++ox) {
            bool candidate = true;
            for (const Point& p : probes) {
                if (!SameWithin(screen.At(ox + p.x, oy + p.y), frame.At(p.x, p.y))) {
                    candidate = false;
                    break;
                }
            }
            if (!candidate) {
                continue;
            }
            bool whole = true;
            for (int y = 0; y < frame.height && whole; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    if (!SameWithin(screen.At(ox + x, oy + y), frame.At(x, y))) {
                        whole = false;
                        break;
                    }
                }
            }
            if (whole) {
                return Point{ox, oy};
            }
        }
    }
    return std::nullopt;
}

const uint32_t kRed = 0xff0000;
// What the editors draw over their control points: the control polygon, and the curve with its
// normals.
const uint32_t kPolygonGreen = 0x00ff00;
const uint32_t kCurveBlue = 0x0000ff;

// The control points an editor shows in `area`, whose picture `shown` is: the middles, in
// screen pixels, of clusters of red pixels. Nothing else an editor draws is red. A point is a
// square 5 pixels across at a ratio of 1; the control polygon's lines may cross it, so pixels
// up to 2 apart join one cluster, and one held on the editor's edge shows only in part.
std::vector<Point> ControlPointsIn(const Image& shown, const Rect& area) {
    std::vector<char> seen(size_t(area.width) * area.height, 0);
    auto red = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < area.width && y < area.height && shown.At(x, y) == kRed;
    };
    std::vector<Point> centres;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            if (seen[size_t(y) * area.width + x] || !red(x, y)) {
                continue;
            }
            std::vector<Point> stack{{x, y}};
            seen[size_t(y) * area.width + x] = 1;
            int count = 0, left = x, right = x, top = y, bottom = y;
            while (!stack.empty()) {
                const Point p = stack.back();
                stack.pop_back();
                ++count;
                left = std::min(left, p.x), right = std::max(right, p.x);
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int nx = p.x + dx, ny = p.y + dy;
                        if (red(nx, ny) && !seen[size_t(ny) * area.width + nx]) {
                            seen[size_t(ny) * area.width + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
                }
            }
            if (count >= 1) {
                centres.push_back({area.x + (left + right) / 2, area.y + (top + bottom) / 2});
            }
        }
    }
    return centres;
}

std::string Formatted(const char* format, va_list arguments) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A figure of /proc/PID/status in KiB: "VmRSS" (all resident memory, the one judged) or
// "RssAnon" (of it, the process's own heap and stacks, printed beside it).
long StatusKiB(pid_t pid, const std::string& field = "VmRSS") {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

// The most events one gesture sends: its moves (at most 0.4 s at 1000 a second) and a few
// presses and releases.
constexpr long kMostGestureEvents = 410;

class Soak {
public:
    Soak(Display* display, FrameRecord* record, pid_t program, unsigned seed, std::string out)
        : m_display(display),
          m_record(record),
          m_program(program),
          m_seed(seed),
          m_random(seed),
          m_out(std::move(out)) {
        const Screen* screen = DefaultScreenOfDisplay(display);
        m_screen = {0, 0, screen->width, screen->height};
    }

    // The other program's input, and its answers.
    void SetCover(std::FILE* cover, int answers) {
        m_cover = cover;
        m_coverAnswers = answers;
    }

    // Waits for the three viewports to draw and show; their places on the screen, left to
    // right, are the trajectory editor, the cross-section editor and the 3D view.
    bool FindViewports() {
        const Clock::time_point start = Clock::now();
        while (Since(start) < 60) {
            SleepMs(300);
            if (!Alive() || m_record->Surfaces() < 3) {
                continue;
            }
            WaitForQuiet(300, 5);
            const Image screen = Grab(m_screen);
            m_places.clear();
            for (int i = 0; i < m_record->Surfaces(); ++i) {
                const std::optional<Image> frame = m_record->Frame(i);
                const std::optional<Point> at = frame ? FindOnScreen(screen, *frame) : std::nullopt;
                if (!at) {
                    m_places.clear();
                    break;
                }
                m_places.push_back({i, {at->x, at->y, frame->width, frame->height}});
            }
            if (m_places.size() >= 3) {
                std::sort(m_places.begin(), m_places.end(),
                          [](const auto& a, const auto& b) { return a.rect.x < b.rect.x; });
                for (const auto& place : m_places) {
                    m_all = Union(m_all, place.rect);
                }
                return true;
            }
        }
        return false;
    }

    // Runs gestures and checkpoints until `events` events have gone to the server; returns
    // whether every check held.
    bool Run(long events, long checkEvery) {
        m_started = Clock::now();
        m_lastMemory = StatusKiB(m_program);
        std::printf("soak: seed %u, %ld events, viewports at", m_seed, events);
        for (const auto& place : m_places) {
            std::printf(" (%d, %d) %dx%d", place.rect.x, place.rect.y, place.rect.width,
                        place.rect.height);
        }
        std::printf("; memory %.1f MiB at the start\n", m_lastMemory / 1024.0);
        std::fflush(stdout);
        long lastCheck = 0;
        long nextReport = 50000;
        while (m_events < events) {
            // A checkpoint before a gesture that could take the count past the interval.
            if (m_events + kMostGestureEvents > lastCheck + checkEvery) {
                m_widestInterval = std::max(m_widestInterval, m_events - lastCheck);
                if (!Checkpoint()) {
                    return false;
                }
                lastCheck = m_events;
            }
            if (!Gesture()) {
                return false;
            }
            if (m_events >= events) {
                m_widestInterval = std::max(m_widestInterval, m_events - lastCheck);
                if (!Checkpoint()) {
                    return false;
                }
            }
            if (m_events >= nextReport) {
                std::printf(
                    "soak: %ld events, %.0f a second, %ld checkpoints, memory %.1f MiB "
                    "(heap %.1f MiB)\n",
                    m_events, m_events / Since(m_started), m_checkpoints, m_lastMemory / 1024.0,
                    StatusKiB(m_program, "RssAnon") / 1024.0);
                std::fflush(stdout);
                nextReport += 50000;
            }
        }
        return MemoryIsFlat(events) && EndsOnEscape();
    }

private:
    struct Place {
        int slot;
        Rect rect;
    };

    static Rect Union(const Rect& a, const Rect& b) {
        if (a.width == 0) {
            return b;
        }
        const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
        const int right = std::max(a.x + a.width, b.x + b.width);
        const int bottom = std::max(a.y + a.height, b.y + b.height);
        return {left, top, right - left, bottom - top};
    }

    const Rect& Viewport(int index) const { return m_places[index].rect; }
    static const char* ViewportName(int index) {
        static const char* const kNames[] = {"the trajectory editor", "the cross-section editor",
                                             "the 3D view"};
        return index < 3 ? kNames[index] : "a further window";
    }

    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }

    Image Grab(const Rect& area) const {
        Image image;
        XImage* x = XGetImage(m_display, DefaultRootWindow(m_display), area.x, area.y,
                              unsigned(area.width), unsigned(area.height), AllPlanes, ZPixmap);
        if (x == nullptr) {
            return image;
        }
        image.width = area.width;
        image.height = area.height;
        image.pixels.resize(size_t(area.width) * area.height);
        const bool direct = x->bits_per_pixel == 32 && x->red_mask == 0xff0000 &&
                            x->green_mask == 0xff00 && x->blue_mask == 0xff &&
                            x->byte_order == LSBFirst;
        for (int y = 0; y < area.height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(x->data + size_t(y) * x->bytes_per_line);
            for (int column = 0; column < area.width; ++column) {
                image.pixels[size_t(y) * area.width + column] =
                    direct ? row[column] & 0xffffff : uint32_t(XGetPixel(x, column, y) & 0xffffff);
            }
        }
        XDestroyImage(x);
        return image;
    }

    std::vector<Point> PointsShownIn(const Rect& area) const {
        const Image shown = Grab(area);
        return shown.pixels.empty() ? std::vector<Point>() : ControlPointsIn(shown, area);
    }

    // Where the editor's last frame drew its control points, once the program has stopped
    // drawing (briefly: the last step of the previous gesture may be on its way): the picture
    // the press acts on, which a compositor may not have shown yet.
    std::vector<Point> PointsDrawnIn(int editor) {
        WaitForQuiet(20, 2);
        for (int tries = 0; tries < 100; ++tries) {
            if (const std::optional<Image> frame = m_record->Frame(m_places[editor].slot)) {
                const bool fits = frame->width == Viewport(editor).width &&
                                  frame->height == Viewport(editor).height;
                return fits ? ControlPointsIn(*frame, Viewport(editor)) : std::vector<Point>();
            }
            SleepMs(1);
        }
        return {};
    }

    bool Alive() {
        if (m_ended) {
            return false;
        }
        int status = 0;
        if (waitpid(m_program, &status, WNOHANG) == m_program) {
            m_ended = true;
            m_endStatus = status;
            return false;
        }
        return true;
    }

    // The pointer: each call is one event sent through the server, at the gesture's rate.
    void Pace() {
        m_nextEvent = std::max(m_nextEvent + m_period, Clock::now() - m_period * 4);
        std::this_thread::sleep_until(m_nextEvent);
    }
    void MoveTo(Point p) {
        p.x = std::clamp(p.x, 0, m_screen.width - 1);
        p.y = std::clamp(p.y, 0, m_screen.height - 1);
        Pace();
        XTestFakeMotionEvent(m_display, -1, p.x, p.y, CurrentTime);
        XFlush(m_display);
        m_pointer = p;
        ++m_events;
    }
    void Button(unsigned button, bool down) {
        Pace();
        XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
        XFlush(m_display);
        ++m_events;
    }
    // Moves in steps of 1 to `step` pixels along the straight line to `to`.
    // Stops early once the event count reaches `until`.
    void StrokeTo(Point to, int step = 6, long until = LONG_MAX) {
        const Point from = m_pointer;
        const double length = Distance(from, to);
        double done = 0;
        while (done < length && m_events < until) {
            done = std::min(length, done + Uniform(1, step));
            MoveTo({from.x + int(std::lround((to.x - from.x) * done / length)),
                    from.y + int(std::lround((to.y - from.y) * done / length))});
        }
    }
    void SetRate() {
        static const int kRates[] = {125, 250, 500, 1000, 1000, 1000, 1000, 1000};
        m_rate = kRates[Uniform(0, 7)];
        m_period = std::chrono::microseconds(1000000 / m_rate);
        m_nextEvent = Clock::now();
    }
    // A gesture lasts up to about 0.4 s of moves at its rate.
    int Moves() { return Uniform(std::max(5, m_rate / 25), std::max(10, m_rate * 2 / 5)); }

    Point Inside(const Rect& r, int inset) {
        return {Uniform(r.x + inset, r.x + r.width - 1 - inset),
                Uniform(r.y + inset, r.y + r.height - 1 - inset)};
    }
    // A point of the screen outside the window's viewports, 30 to 150 pixels beyond them.
    Point Outside() {
        for (;;) {
            const Point p{Uniform(m_all.x - 150, m_all.x + m_all.width + 150),
                          Uniform(m_all.y - 150, m_all.y + m_all.height + 150)};
            const Rect grown{m_all.x - 30, m_all.y - 30, m_all.width + 60, m_all.height + 60};
            if (!grown.Contains(p) && m_screen.Contains(p)) {
                return p;
            }
        }
    }
    // Where the pointer rests for a checkpoint: off the viewports, so that a compositor's
    // cursor covers none of them.
    Point Parking() const {
        if (m_all.y + m_all.height + 60 < m_screen.height) {
            return {m_all.x + m_all.width / 2, m_all.y + m_all.height + 40};
        }
        return {std::min(m_screen.width - 5, m_all.x + m_all.width + 40), m_all.y};
    }

    // Walks within and beyond `home` with the buttons as they are: `moves` moves, leaving it
    // now and then.
    void Wander(const Rect& home, int moves, bool mayLeave) {
        const long end = m_events + moves;
        while (m_events < end) {
            const Point to = mayLeave && Chance(0.25) ? Outside() : Inside(home, 2);
            const long before = m_events;
            StrokeTo(to, Uniform(2, 12), end);
            if (m_events == before) {
                MoveTo({to.x + 1, to.y});
            }
        }
    }

    void Log(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        const std::string line = Formatted(format, arguments);
        va_end(arguments);
        m_gestures.push_back("at event " + std::to_string(m_events) + ", " +
                             std::to_string(m_rate) + "/s: " + line);
        if (m_gestures.size() > 24) {
            m_gestures.pop_front();
        }
    }

    bool Fail(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        const std::string what = Formatted(format, arguments);
        va_end(arguments);
        std::printf("soak: FAILED after %ld events (seed %u; replay with --seed %u): %s\n",
                    m_events, m_seed, m_seed, what.c_str());
        std::printf("soak: the last gestures, oldest first:\n");
        for (const std::string& gesture : m_gestures) {
            std::printf("  %s\n", gesture.c_str());
        }
        if (!m_out.empty() && !m_ended) {
            WritePpm(m_out + "/soak-screen.ppm", Grab(m_screen));
            for (const auto& place : m_places) {
                if (const std::optional<Image> frame = m_record->Frame(place.slot)) {
                    WritePpm(m_out + "/soak-frame-" + std::to_string(place.slot) + ".ppm", *frame);
                }
            }
            std::printf("soak: the screen and the frames are in %s (soak-*.ppm)\n", m_out.c_str());
        }
        std::fflush(stdout);
        return false;
    }

    bool CheckAlive(const char* after) {
        if (Alive()) {
            return true;
        }
        if (WIFSIGNALED(m_endStatus)) {
            return Fail("the program died of signal %d after %s", WTERMSIG(m_endStatus), after);
        }
        return Fail("the program ended (status %d) after %s", WEXITSTATUS(m_endStatus), after);
    }

    // The program has drawn since `swapsBefore`, or does within 5 s.
    bool CheckDrew(uint64_t swapsBefore, const char* gesture) {
        const Clock::time_point start = Clock::now();
        while (m_record->Swaps() == swapsBefore) {
            if (Since(start) > 5) {
                return Fail("the program drew nothing for %s nor in the 5 s after it", gesture);
            }
            SleepMs(2);
        }
        return true;
    }

    // Sends the other program a command and waits (up to 5 s) for its answer, given once its
    // window has been told to show or hide.
    void TellCover(const std::string& command) {
        std::fprintf(m_cover, "%s\n", command.c_str());
        std::fflush(m_cover);
        pollfd answer{m_coverAnswers, POLLIN, 0};
        char line[64];
        if (poll(&answer, 1, 5000) == 1) {
            [[maybe_unused]] const ssize_t count = read(m_coverAnswers, line, sizeof line);
        }
    }
    void ShowCover() {
        if (m_cover == nullptr || m_coverShown) {
            return;
        }
        const Point at{m_all.x + Uniform(-100, 100), m_all.y + Uniform(-100, 100)};
        TellCover("show " + std::to_string(at.x) + " " + std::to_string(at.y));
        m_coverShown = true;
        ++m_coverRaised;
    }
    // Hides the other window and waits until the screen about the dialog no longer changes (a
    // compositor may fade the window out), at most 5 s.
    void HideCover() {
        if (m_cover == nullptr || !m_coverShown) {
            return;
        }
        TellCover("hide");
        m_coverShown = false;
        const Rect about{std::max(0, m_all.x - 40), std::max(0, m_all.y - 40),
                         std::min(m_screen.width - std::max(0, m_all.x - 40), m_all.width + 80),
                         std::min(m_screen.height - std::max(0, m_all.y - 40), m_all.height + 80)};
        const Clock::time_point start = Clock::now();
        Image before = Grab(about);
        Clock::time_point lastChange = Clock::now();
        while (Since(lastChange) < 0.15 && Since(start) < 5) {
            SleepMs(25);
            Image now = Grab(about);
            if (now.pixels != before.pixels) {
                before = std::move(now);
                lastChange = Clock::now();
            }
        }
    }

    // One random gesture; false when a check failed.
    bool Gesture() {
        SetRate();
        const uint64_t swaps = m_record->Swaps();
        // Under the other window the program may hear nothing of the gesture.
        const bool uncovered = !m_coverShown;
        bool shouldDraw = false;
        const char* name = "";
        // Where a drag of a control point let it go, to be checked once the program has drawn.
        struct DragEnd {
            int editor;
            Point release;
        };
        std::optional<DragEnd> dragEnd;
        const int kind = Uniform(0, 99);
        if (kind < 40) {
            // A left drag of a control point of one editor, now and then out of the window and
            // back, released where it ends.
            const int editor = Uniform(0, 1);
            const std::vector<Point> points = PointsDrawnIn(editor);
            const Point from = points.empty() ? Inside(Viewport(editor), 4)
                                              : points[size_t(Uniform(0, int(points.size()) - 1))];
            const bool leave = Chance(0.3);
            const bool coverMidway = Chance(0.03);
            Log("left drag of the control point at (%d, %d) in %s%s%s", from.x, from.y,
                ViewportName(editor), leave ? ", leaving the window" : "",
                coverMidway ? ", the other window raised midway" : "");
            MoveTo(from);
            Button(1, true);
            const int moves = Moves();
            Wander(Viewport(editor), moves / 2, leave);
            if (coverMidway) {
                ShowCover();
            }
            Wander(Viewport(editor), moves - moves / 2, leave);
            Button(1, false);
            shouldDraw = uncovered && !points.empty();
            name = "a drag of a control point";
            if (shouldDraw && !coverMidway) {
                dragEnd = DragEnd{editor, m_pointer};
            }
        } else if (kind < 58) {
            // A turn (left) or zoom (right) in the 3D view.
            const bool zoom = Chance(0.4);
            const Point from = Inside(Viewport(2), 4);
            const bool leave = Chance(0.2);
            Log("%s from (%d, %d) in the 3D view%s",
                zoom ? "right-button zoom" : "left-button turn", from.x, from.y,
                leave ? ", leaving the window" : "");
            MoveTo(from);
            Button(zoom ? 3 : 1, true);
            Wander(Viewport(2), Moves(), leave);
            Button(zoom ? 3 : 1, false);
            shouldDraw = uncovered;
            name = zoom ? "a zoom" : "a turn";
        } else if (kind < 64) {
            // Both buttons together, pressed and released in either order.
            const int viewport = Uniform(0, 2);
            const Point from = Inside(Viewport(viewport), 4);
            const bool leftFirst = Chance(0.5), leftReleasedFirst = Chance(0.5);
            Log("both buttons in %s from (%d, %d), %s pressed first, %s released first",
                ViewportName(viewport), from.x, from.y, leftFirst ? "left" : "right",
                leftReleasedFirst ? "left" : "right");
            MoveTo(from);
            Button(leftFirst ? 1 : 3, true);
            Wander(Viewport(viewport), Moves() / 3, false);
            Button(leftFirst ? 3 : 1, true);
            Wander(Viewport(viewport), Moves() / 3, Chance(0.3));
            Button(leftReleasedFirst ? 1 : 3, false);
            Wander(Viewport(viewport), Moves() / 3, false);
            Button(leftReleasedFirst ? 3 : 1, false);
        } else if (kind < 72) {
            // A double click: on a control point, on the empty grid, or in the 3D view.
            const int viewport = Uniform(0, 2);
            Point at = Inside(Viewport(viewport), 4);
            if (viewport < 2 && Chance(0.5)) {
                const std::vector<Point> points = PointsDrawnIn(viewport);
                if (!points.empty()) {
                    at = points[size_t(Uniform(0, int(points.size()) - 1))];
                }
            }
            Log("double click at (%d, %d) in %s", at.x, at.y, ViewportName(viewport));
            MoveTo(at);
            m_period = std::chrono::milliseconds(30);
            for (int click = 0; click < 2; ++click) {
                Button(1, true);
                Button(1, false);
            }
        } else if (kind < 80) {
            // A click on the empty grid of an editor (no control point within 15 pixels).
            const int editor = Uniform(0, 1);
            const std::vector<Point> points = PointsDrawnIn(editor);
            Point at = Inside(Viewport(editor), 4);
            for (int tries = 0; tries < 50; ++tries) {
                at = Inside(Viewport(editor), 4);
                if (std::none_of(points.begin(), points.end(),
                                 [&](Point p) { return Distance(p, at) < 15; })) {
                    break;
                }
            }
            const unsigned button = Chance(0.8) ? 1 : 3;
            Log("%s click on the empty grid at (%d, %d) in %s", button == 1 ? "left" : "right",
                at.x, at.y, ViewportName(editor));
            MoveTo(at);
            Button(button, true);
            Button(button, false);
        } else if (kind < 94) {
            // Moves with no button held, across the window and beyond it.
            Log("hover across the window");
            Wander(m_all, Moves(), true);
        } else {
            // The other program's window raised over the dialog, or taken away again.
            if (m_coverShown) {
                Log("the other window taken away");
                HideCover();
            } else {
                Log("the other window raised over the dialog");
                ShowCover();
            }
        }
        if (!CheckAlive(m_gestures.empty() ? "the start" : m_gestures.back().c_str())) {
            return false;
        }
        if (shouldDraw && !CheckDrew(swaps, name)) {
            return false;
        }
        if (dragEnd && !CheckDragEndedAt(dragEnd->editor, dragEnd->release)) {
            return false;
        }
        if (Chance(0.2)) {
            SleepMs(Uniform(50, 400));
        }
        return true;
    }

    // A drag of a control point ends with the point where the pointer let it go, held on the
    // viewport's edge where that was outside it (also after the pointer left the viewport, or
    // the window, and came back): in the editor's last frame a red pixel lies within 3 pixels of
    // that spot. Red is the colour of the control points alone; a point in a corner keeps 6 of
    // its 25 pixels, and the lines drawn over points may hide all but one or two of them; two
    // points that touch make one red patch, so no centre is sought.
    bool CheckDragEndedAt(int editor, Point release) {
        WaitForQuiet(100, 5);
        const Rect& area = Viewport(editor);
        const Point spot{std::clamp(release.x, area.x, area.x + area.width - 1),
                         std::clamp(release.y, area.y, area.y + area.height - 1)};
        std::optional<Image> frame;
        for (int tries = 0; tries < 100 && !frame; ++tries) {
            frame = m_record->Frame(m_places[editor].slot);
            if (!frame) {
                SleepMs(1);
            }
        }
        if (!frame || frame->width != area.width || frame->height != area.height) {
            return Fail("%s has no frame of its size to check a drag's end in",
                        ViewportName(editor));
        }
        int red = 0;
        for (int y = spot.y - 3; y <= spot.y + 3; ++y) {
            for (int x = spot.x - 3; x <= spot.x + 3; ++x) {
                const int fx = x - area.x, fy = y - area.y;
                red += fx >= 0 && fy >= 0 && fx < area.width && fy < area.height &&
                       frame->At(fx, fy) == kRed;
            }
        }
        if (red > 0) {
            ++m_dragEndsChecked;
            return true;
        }
        return Fail(
            "the control point dragged in %s and let go at (%d, %d) is not at (%d, %d) "
            "in its last frame",
            ViewportName(editor), release.x, release.y, spot.x, spot.y);
    }

    // Until the program has not drawn for `quietMs`; false if it still draws after `limitS`.
    bool WaitForQuiet(int quietMs, double limitS) {
        const Clock::time_point start = Clock::now();
        uint64_t swaps = m_record->Swaps();
        Clock::time_point lastChange = Clock::now();
        while (Since(start) < limitS) {
            SleepMs(10);
            const uint64_t now = m_record->Swaps();
            if (now != swaps) {
                swaps = now;
                lastChange = Clock::now();
            } else if (Since(lastChange) * 1000 >= quietMs) {
                return true;
            }
        }
        return false;
    }

    // Every viewport shows its last frame at its place; waits up to 10 s for the server to
    // present. A window the compositor moved as a whole is found again.
    bool ScreenShowsTheFrames() {
        const Clock::time_point start = Clock::now();
        std::string mismatch;
        bool searched = false;
        for (;;) {
            mismatch.clear();
            const Image screen = Grab(m_screen);
            for (size_t index = 0; index < m_places.size() && mismatch.empty(); ++index) {
                const Place& place = m_places[index];
                const std::optional<Image> frame = m_record->Frame(place.slot);
                if (!frame) {
                    mismatch = "its frame was being written";
                    continue;
                }
                if (frame->width != place.rect.width || frame->height != place.rect.height) {
                    mismatch = std::string(ViewportName(int(index))) + " changed its size";
                    continue;
                }
                long differing = 0;
                Point first{-1, -1};
                for (int y = 0; y < frame->height; ++y) {
                    for (int x = 0; x < frame->width; ++x) {
                        if (!SameWithin(screen.At(place.rect.x + x, place.rect.y + y),
                                        frame->At(x, y))) {
                            if (differing++ == 0) {
                                first = {x, y};
                            }
                        }
                    }
                }
                if (differing > 0) {
                    char text[400];
                    std::snprintf(
                        text, sizeof text,
                        "%s on the screen at (%d, %d) does not show the frame it last "
                        "rendered (its %llu-th): %ld of its %dx%d pixels differ, the "
                        "first at (%d, %d): #%06x on the screen, #%06x in the frame",
                        ViewportName(int(index)), place.rect.x, place.rect.y,
                        static_cast<unsigned long long>(m_record->SurfaceSwaps(place.slot)),
                        differing, frame->width, frame->height, first.x, first.y,
                        screen.At(place.rect.x + first.x, place.rect.y + first.y),
                        frame->At(first.x, first.y));
                    mismatch = text;
                }
            }
            if (mismatch.empty()) {
                return true;
            }
            if (Since(start) > 10) {
                if (!searched && Relocate(screen)) {
                    searched = true;
                    continue;
                }
                return Fail("%s", mismatch.c_str());
            }
            SleepMs(50);
        }
    }

    // Whether every viewport's frame is on the screen elsewhere, all moved alike (the
    // compositor moved the window); takes the new places if so.
    bool Relocate(const Image& screen) {
        std::vector<Place> found = m_places;
        std::optional<Point> shift;
        for (Place& place : found) {
            const std::optional<Image> frame = m_record->Frame(place.slot);
            const std::optional<Point> at = frame ? FindOnScreen(screen, *frame) : std::nullopt;
            if (!at) {
                return false;
            }
            const Point moved{at->x - place.rect.x, at->y - place.rect.y};
            if (shift && (shift->x != moved.x || shift->y != moved.y)) {
                return false;
            }
            shift = moved;
            place.rect.x = at->x;
            place.rect.y = at->y;
        }
        if (!shift || (shift->x == 0 && shift->y == 0)) {
            return false;
        }
        std::printf("soak: the window moved by (%d, %d) on the screen\n", shift->x, shift->y);
        m_places = found;
        m_all = {};
        for (const auto& place : m_places) {
            m_all = Union(m_all, place.rect);
        }
        return true;
    }

    // A control point dragged to a known free spot of an editor must show there.
    bool CheckpointDrag(Point* target) {
        const int editor = int(m_checkpoints % 2);
        const Rect& area = Viewport(editor);
        // The screen showed this frame just now; a compositor's animation of the other window
        // going may still pass over it.
        const std::vector<Point> points = PointsDrawnIn(editor);
        if (points.empty()) {
            return Fail("%s drew no control point", ViewportName(editor));
        }
        const Point from = points[size_t(Uniform(0, int(points.size()) - 1))];
        Point to = from;
        for (int tries = 0; tries < 200; ++tries) {
            const Point candidate = Inside(area, 15);
            if (std::none_of(points.begin(), points.end(),
                             [&](Point p) { return Distance(p, candidate) < 25; })) {
                to = candidate;
                break;
            }
        }
        if (to.x == from.x && to.y == from.y) {
            *target = {-1, -1};
            return true;  // no free spot: nothing to check this time
        }
        SetRate();
        Log("checkpoint: the control point at (%d, %d) in %s dragged to (%d, %d)", from.x, from.y,
            ViewportName(editor), to.x, to.y);
        const uint64_t swaps = m_record->Swaps();
        MoveTo(from);
        Button(1, true);
        StrokeTo(to, Uniform(2, 10));
        Button(1, false);
        *target = to;
        m_targetFrom = from;
        m_targetEditor = editor;
        // Drawn before the program settles: what the drag itself made it draw.
        WaitForQuiet(100, 20);
        m_targetDragFrames = m_record->Swaps() - swaps;
        return true;
    }

    // After a failed checkpoint drag, for the failure's message: the same drag once more,
    // slowly, with pauses between its steps.
    bool SlowDragPutsItThere(Point from, Point to) {
        m_rate = 125;
        m_period = std::chrono::milliseconds(8);
        MoveTo(from);
        SleepMs(200);
        Button(1, true);
        SleepMs(200);
        StrokeTo(to, 3);
        SleepMs(200);
        Button(1, false);
        MoveTo(Parking());
        XSync(m_display, False);
        WaitForQuiet(300, 20);
        SleepMs(500);
        return PointShowsAt(to);
    }

    // With the pointer off the viewports, once the program has stopped drawing: each viewport
    // shows its last frame.
    bool SettledScreenShowsTheFrames(const char* after) {
        SetRate();
        MoveTo(Parking());
        XSync(m_display, False);
        if (!CheckAlive(after)) {
            return false;
        }
        if (!WaitForQuiet(100, 20)) {
            return Fail("the program went on drawing for 20 s with no input after %s", after);
        }
        return ScreenShowsTheFrames();
    }

    // Whether a control point shows centred within a pixel of `spot`. A point is a square 5
    // pixels across, drawn before the control polygon (green) and the curve and its normals
    // (blue), which may hide any of its pixels: where the cross-section has shrunk, its normals
    // can hide most of a point. It shows there when, about some centre within a pixel of the
    // spot, every red pixel near the spot lies in the square 5 across and every other pixel of
    // that square is one of the colours drawn over points, with at least 3 red.
    bool PointShowsAt(Point spot) const {
        const Rect around{spot.x - 7, spot.y - 7, 15, 15};
        const Image shown = Grab(around);
        const auto at = [&](int dx, int dy) { return shown.At(7 + dx, 7 + dy); };
        int red = 0;
        for (int dy = -7; dy <= 7; ++dy) {
            for (int dx = -7; dx <= 7; ++dx) {
                red += at(dx, dy) == kRed ? 1 : 0;
            }
        }
        if (red < 3) {
            return false;
        }
        for (int cy = -1; cy <= 1; ++cy) {
            for (int cx = -1; cx <= 1; ++cx) {
                int inside = 0;
                bool covered = true;
                for (int dy = cy - 2; dy <= cy + 2 && covered; ++dy) {
                    for (int dx = cx - 2; dx <= cx + 2 && covered; ++dx) {
                        const uint32_t colour = at(dx, dy);
                        inside += colour == kRed ? 1 : 0;
                        covered = colour == kRed || colour == kPolygonGreen || colour == kCurveBlue;
                    }
                }
                if (covered && inside == red) {
                    return true;
                }
            }
        }
        return false;
    }

    // Whether the point shows at `spot` now or within `seconds` (a compositor may still be
    // fading the other window out over it).
    bool PointShowsAtWithin(Point spot, double seconds) const {
        const Clock::time_point start = Clock::now();
        while (!PointShowsAt(spot)) {
            if (Since(start) > seconds) {
                return false;
            }
            SleepMs(50);
        }
        return true;
    }

    // Twice: after the gestures since the last one, and after a control point is dragged to a
    // known spot (found where the settled screen shows the points, so that the press is on one).
    bool Checkpoint() {
        ++m_checkpoints;
        HideCover();
        Point target{-1, -1};
        if (!SettledScreenShowsTheFrames("the gestures") || !CheckpointDrag(&target) ||
            !SettledScreenShowsTheFrames("the checkpoint's drag")) {
            return false;
        }
        if (target.x >= 0 && !PointShowsAtWithin(target, 10)) {
            std::string where;
            for (const Point& p : PointsShownIn(Viewport(m_targetEditor))) {
                where += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
            }
            const uint64_t frames = m_targetDragFrames;
            const bool slowly = SlowDragPutsItThere(m_targetFrom, target);
            return Fail(
                "the control point dragged to (%d, %d) in %s does not show there (the drag "
                "made the program draw %llu frames); the editor shows its points at about%s; "
                "the same drag again, slowly, %s",
                target.x, target.y, ViewportName(m_targetEditor),
                static_cast<unsigned long long>(frames), where.c_str(),
                slowly ? "put it there" : "did not put it there either");
        }
        if (m_record->GlErrors() != 0) {
            return Fail("%llu OpenGL errors were pending at swaps, the first 0x%04x",
                        static_cast<unsigned long long>(m_record->GlErrors()),
                        m_record->FirstGlError());
        }
        if (m_record->PlantedSkips() != 0 && !m_reportedPlant) {
            m_reportedPlant = true;
            std::printf("soak: the planted fault held back %u swaps so far\n",
                        m_record->PlantedSkips());
        }
        m_lastMemory = StatusKiB(m_program);
        m_memory.push_back({m_events, m_lastMemory});
        return true;
    }

    // After the warm-up (the first tenth of the events, at least 100,000), resident memory
    // grows by at most 1 MiB per 100,000 events: the median of the last ten samples against the
    // median of the first ten after the warm-up. Too short a run to tell is reported, not judged.
    // The warm-up is that long because the heap settles that late: on X11 a run of 150,000 events
    // grew from 118.0 MiB to 120.2 at 50,000 events and to 121.6 at 100,000, then stayed there,
    // and the million-event runs stayed at that figure to the end.
    bool MemoryIsFlat(long events) {
        const long warmUp = std::max(100000L, events / 10);
        std::vector<long> after;
        long firstEvents = -1;
        for (const auto& [at, kib] : m_memory) {
            if (at >= warmUp) {
                after.push_back(kib);
                if (firstEvents < 0) {
                    firstEvents = at;
                }
            }
        }
        const long span = m_events - firstEvents;
        std::printf(
            "soak: %ld events in %.0f s (%.0f a second), %ld checkpoints at most %ld events "
            "apart, %ld control-point drags checked where they ended, the other window raised "
            "%ld times; memory %.1f MiB at the end (heap %.1f MiB)\n",
            m_events, Since(m_started), m_events / Since(m_started), m_checkpoints,
            m_widestInterval, m_dragEndsChecked, m_coverRaised, m_lastMemory / 1024.0,
            StatusKiB(m_program, "RssAnon") / 1024.0);
        if (after.size() < 20 || span < 100000) {
            std::printf("soak: memory not judged: fewer than 100,000 events after the warm-up\n");
            return true;
        }
        auto median = [](std::vector<long> v) {
            std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const long start = median({after.begin(), after.begin() + 10});
        const long end = median({after.end() - 10, after.end()});
        const double allowance = 1024.0 * span / 100000.0;
        std::printf(
            "soak: memory after the warm-up %.1f MiB, at the end %.1f MiB (growth %+.0f "
            "KiB, allowed %.0f KiB)\n",
            start / 1024.0, end / 1024.0, double(end - start), allowance);
        if (end - start > allowance) {
            return Fail("memory grew by %ld KiB over %ld events after the warm-up", end - start,
                        span);
        }
        return true;
    }

    // Escape over the dialog, after a click that gives it the keyboard, ends it with status 0.
    bool EndsOnEscape() {
        HideCover();
        SetRate();
        const std::vector<Point> points = PointsShownIn(Viewport(0));
        Point at = Inside(Viewport(0), 4);
        for (int tries = 0; tries < 50; ++tries) {
            at = Inside(Viewport(0), 4);
            if (std::none_of(points.begin(), points.end(),
                             [&](Point p) { return Distance(p, at) < 15; })) {
                break;
            }
        }
        MoveTo(at);
        Button(1, true);
        Button(1, false);
        SleepMs(300);
        const KeyCode escape = XKeysymToKeycode(m_display, XK_Escape);
        XTestFakeKeyEvent(m_display, escape, True, CurrentTime);
        XTestFakeKeyEvent(m_display, escape, False, CurrentTime);
        XSync(m_display, False);
        const Clock::time_point start = Clock::now();
        while (Alive() && Since(start) < 10) {
            SleepMs(20);
        }
        if (!m_ended) {
            return Fail("the program did not end within 10 s of Escape");
        }
        if (!WIFEXITED(m_endStatus) || WEXITSTATUS(m_endStatus) != 0) {
            return CheckAlive("Escape");
        }
        std::printf("soak: passed: the program ended on Escape with status 0\n");
        return true;
    }

    Display* m_display;
    FrameRecord* m_record;
    pid_t m_program;
    unsigned m_seed;
    std::mt19937 m_random;
    std::string m_out;
    std::FILE* m_cover = nullptr;
    int m_coverAnswers = -1;
    bool m_coverShown = false;
    long m_coverRaised = 0;
    long m_dragEndsChecked = 0;
    Rect m_screen{};
    std::vector<Place> m_places;
    Rect m_all{0, 0, 0, 0};
    Point m_pointer{0, 0};
    int m_rate = 1000;
    Clock::duration m_period = std::chrono::milliseconds(1);
    Clock::time_point m_nextEvent = Clock::now();
    long m_events = 0;
    long m_checkpoints = 0;
    long m_widestInterval = 0;
    int m_targetEditor = 0;
    Point m_targetFrom{0, 0};
    uint64_t m_targetDragFrames = 0;
    bool m_ended = false;
    int m_endStatus = 0;
    bool m_reportedPlant = false;
    long m_lastMemory = 0;
    std::vector<std::pair<long, long>> m_memory;
    std::deque<std::string> m_gestures;
    Clock::time_point m_started = Clock::now();
};

pid_t Start(char* const argv[], const std::string& preload, const std::string& record) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::string libraries = preload;
        if (const char* others = std::getenv("LD_PRELOAD"); others != nullptr && *others) {
            libraries += std::string(":") + others;
        }
        setenv("LD_PRELOAD", libraries.c_str(), 1);
        setenv("SWEEP_SOAK_RECORD", record.c_str(), 1);
        execvp(argv[0], argv);
        std::perror("soak: exec");
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char* argv[]) {
    long events = 10000;
    long checkEvery = 1000;
    unsigned seed = std::random_device{}();
    std::string preload, cover, out = ".";
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--events") == 0 && hasValue) {
            events = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--check-every") == 0 && hasValue) {
            checkEvery = std::max(1L, std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--preload") == 0 && hasValue) {
            // The program may change its folder; the loader needs the whole path.
            char* whole = realpath(argv[++i], nullptr);
            preload = whole != nullptr ? whole : argv[i];
            std::free(whole);
        } else if (std::strcmp(argv[i], "--cover") == 0 && hasValue) {
            cover = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "soak: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i + 1 >= argc || preload.empty()) {
        std::fprintf(stderr,
                     "usage: soak --preload LIB [--events N] [--seed S] [--check-every N] "
                     "[--cover PROGRAM] [--out DIR] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "soak: cannot open the X display in DISPLAY\n");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    FrameRecord record;
    if (!record.Create()) {
        std::perror("soak: the frame record");
        return 1;
    }
    const pid_t program = Start(argv + i + 1, preload, record.Path());
    std::FILE* coverInput = nullptr;
    int coverAnswers = -1;
    pid_t coverPid = -1;
    if (!cover.empty()) {
        int commands[2], answers[2];
        if (pipe(commands) == 0 && pipe(answers) == 0) {
            coverPid = fork();
            if (coverPid == 0) {
                dup2(commands[0], STDIN_FILENO);
                dup2(answers[1], STDOUT_FILENO);
                close(commands[0]);
                close(commands[1]);
                close(answers[0]);
                close(answers[1]);
                execl(cover.c_str(), cover.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            close(commands[0]);
            close(answers[1]);
            coverInput = fdopen(commands[1], "w");
            coverAnswers = answers[0];
        }
    }
    Soak soak(display, &record, program, seed, out);
    soak.SetCover(coverInput, coverAnswers);
    bool passed = false;
    if (!soak.FindViewports()) {
        std::printf(
            "soak: FAILED: the program's three viewports never showed on the screen "
            "(%d windows drew)\n",
            record.Surfaces());
    } else {
        passed = soak.Run(events, checkEvery);
    }
    if (coverInput != nullptr) {
        std::fclose(coverInput);
        waitpid(coverPid, nullptr, 0);
    }
    if (kill(program, 0) == 0 && waitpid(program, nullptr, WNOHANG) == 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    XCloseDisplay(display);
    return passed ? 0 : 1;
}
