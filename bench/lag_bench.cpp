// Input-to-screen lag as the user feels it, black-box through the display server: starts the
// program, finds its trajectory editor and 3D view on the screen, and drives the display
// server's own pointer (XTEST) at a steady rate for a while, then makes one last move to a free
// spot and times how long until the screen shows the result there. The screen is the X server's
// root window: the program's own on X11, or the picture of a compositor nested in that X server
// (Weston, mutter, KWin), which takes the X server's pointer as its Wayland pointer.
//
//   lag_bench [--rates 125,1000] [--seconds 2,10] [--runs N] -- PROGRAM [ARGS...]
//
// Prints one line per gesture, rate, duration and run: "drag 1000/s 10s run 1: 14.2 ms". A drag
// ends when the red control point shows at the last pointer position; a turn ends with the last
// change of the 3D view's pixels (no change for 300 ms after it). Where the compositor draws its
// own cursor into the screen, "cursor" lines give its floor: the same moves over the empty
// desktop, until the cursor shows at the last position, with no client drawing anything.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Point {
    int x, y;
};

struct Picture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<unsigned long> pixels;
    unsigned long At(int px, int py) const { return pixels[(py - y) * width + (px - x)]; }
};

Picture Grab(Display* display, int x, int y, int width, int height) {
    Picture picture{x, y, width, height, {}};
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return picture;
    }
    picture.pixels.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            picture.pixels[row * width + column] = XGetPixel(image, column, row) & 0xffffff;
        }
    }
    XDestroyImage(image);
    return picture;
}

const unsigned long kRed = 0xff0000;
const unsigned long kGreen = 0x00ff00;

bool HasColourNear(Display* display, Point at, unsigned long colour, int radius) {
    const Picture picture =
        Grab(display, at.x - radius, at.y - radius, 2 * radius + 1, 2 * radius + 1);
    for (unsigned long pixel : picture.pixels) {
        if (pixel == colour) {
            return true;
        }
    }
    return false;
}

// Whether (x, y) is the middle of a 3 x 3 block of `colour`: a control point (5 pixels across
// or more), not a stray pixel of the same colour in a desktop's panel or icons.
bool IsBlockOf(const Picture& all, int x, int y, unsigned long colour) {
    if (x < 1 || y < 1 || x + 1 >= all.width || y + 1 >= all.height) {
        return false;
    }
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (all.At(x + dx, y + dy) != colour) {
                return false;
            }
        }
    }
    return true;
}

// The trajectory's last control point (the topmost red dot of the leftmost viewport) and the 3D
// view's origin (the lower end of the rightmost long green line, its y axis).
bool FindTargets(Display* display, Point* controlPoint, Point* origin) {
    const Screen* screen = DefaultScreenOfDisplay(display);
    const Picture all = Grab(display, 0, 0, screen->width, screen->height);
    if (all.pixels.empty()) {
        return false;
    }
    int minRedX = all.width;
    for (int y = 0; y < all.height; ++y) {
        for (int x = 0; x < all.width; ++x) {
            if (x < minRedX && IsBlockOf(all, x, y, kRed)) {
                minRedX = x;
            }
        }
    }
    int axisX = -1;
    int axisBottom = -1;
    for (int x = all.width - 1; x >= 0 && axisX < 0; --x) {
        int run = 0;
        for (int y = 0; y < all.height; ++y) {
            run = all.At(x, y) == kGreen ? run + 1 : 0;
            if (run >= 40) {
                axisX = x;
                axisBottom = y;
            }
        }
    }
    if (minRedX == all.width || axisX < 0) {
        return false;
    }
    Point top{-1, -1};
    for (int y = 0; y < all.height && top.x < 0; ++y) {
        for (int x = minRedX; x < std::min(all.width, minRedX + 100); ++x) {
            if (IsBlockOf(all, x, y, kRed)) {
                top = {x, y};
                break;
            }
        }
    }
    // The dot's centre: the middle of its red pixels.
    long sumX = 0, sumY = 0, count = 0;
    for (int y = std::max(0, top.y - 2); y < std::min(all.height, top.y + 12); ++y) {
        for (int x = std::max(0, top.x - 8); x < std::min(all.width, top.x + 9); ++x) {
            if (all.At(x, y) == kRed) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    *controlPoint = {static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
    for (int y = axisBottom; y < all.height && all.At(axisX, y) == kGreen; ++y) {
        axisBottom = y;
    }
    *origin = {axisX, axisBottom};
    return true;
}

// Between two readings of the screen while waiting: a reading loop that never pauses would take
// a whole core from the X server, the compositor and the program being measured.
void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void MoveTo(Display* display, Point p) {
    XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
    XFlush(display);
}

void Button(Display* display, bool down) {
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
}

// Moves the held pointer round a circle of 25 pixels about `centre` at `rate` moves a second
// for `seconds`, then once to `last`; returns when the last move is with the server.
//
// It starts after a random wait of up to 100 ms. Every other wait of a run is a whole number of
// tenths of a second, and so of a 60 Hz compositor's frames, and a run begins when the last one's
// result has shown: without the random wait, the last move of every run of a start fell at about
// the same point of the compositor's frame, and whether it missed the frame being drawn then
// (a whole frame more lag on mutter) was the same for every run of that start.
void Drive(Display* display, Point centre, int rate, int seconds, Point last) {
    static std::mt19937 random(20270105);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 99999)(random)));
    const int moves = rate * seconds;
    const auto period = std::chrono::microseconds(1000000 / rate);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < moves; ++i) {
        std::this_thread::sleep_until(start + period * i);
        const double angle = 0.05 * i;
        MoveTo(display, {centre.x + static_cast<int>(std::lround(25 * std::cos(angle))),
                         centre.y + static_cast<int>(std::lround(25 * std::sin(angle)))});
    }
    MoveTo(display, last);
    XSync(display, False);
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A drag of the trajectory's point round a circle and then 40 pixels to the left of where it
// began, where no other point is near; the time until the red dot shows there. The point is
// dragged back after.
double DragLag(Display* display, Point point, int rate, int seconds) {
    MoveTo(display, point);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Button(display, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Point last{point.x - 40, point.y};
    if (HasColourNear(display, last, kRed, 3)) {
        std::fprintf(stderr, "lag_bench: a red dot is already where the drag is to end\n");
        Button(display, false);
        return -1;
    }
    Drive(display, point, rate, seconds, last);
    const Clock::time_point moved = Clock::now();
    double lag = -1;
    while (Clock::now() - moved < std::chrono::seconds(60)) {
        if (HasColourNear(display, last, kRed, 3)) {
            lag = Milliseconds(Clock::now() - moved);
            break;
        }
        Pause();
    }
    Button(display, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Back where it was, for the next run.
    Button(display, true);
    MoveTo(display, {point.x - 20, point.y});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    MoveTo(display, point);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Button(display, false);
    const Clock::time_point back = Clock::now();
    while (!HasColourNear(display, point, kRed, 3) &&
           Clock::now() - back < std::chrono::seconds(60)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return lag;
}

// A turn about the 3D view's origin; the time until the view's pixels last changed.
double TurnLag(Display* display, Point origin, int rate, int seconds) {
    const Point centre{origin.x - 30, origin.y + 30};
    MoveTo(display, centre);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Button(display, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Drive(display, centre, rate, seconds, {centre.x + 40, centre.y});
    const Clock::time_point moved = Clock::now();
    Picture before = Grab(display, origin.x - 100, origin.y - 100, 200, 200);
    Clock::time_point lastChange = moved;
    while (Clock::now() - lastChange < std::chrono::milliseconds(300) &&
           Clock::now() - moved < std::chrono::seconds(60)) {
        Picture now = Grab(display, origin.x - 100, origin.y - 100, 200, 200);
        if (now.pixels != before.pixels) {
            lastChange = Clock::now();
            before = std::move(now);
        }
        Pause();
    }
    Button(display, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Milliseconds(lastChange - moved);
}

// The compositor's own floor: the same moves with no button held, over the empty desktop beside
// the window, and the time until the compositor's cursor shows at the last position (the
// screen there changes). No client draws anything for it. An X server draws its cursor outside
// the screen's image, so on X11 this never ends: -1.
double CursorLag(Display* display, Point spot, int rate, int seconds) {
    const Point last{spot.x + 60, spot.y};
    const Picture before = Grab(display, last.x - 2, last.y - 2, 24, 28);
    Drive(display, spot, rate, seconds, last);
    const Clock::time_point moved = Clock::now();
    while (Clock::now() - moved < std::chrono::seconds(5)) {
        if (Grab(display, last.x - 2, last.y - 2, 24, 28).pixels != before.pixels) {
            const double lag = Milliseconds(Clock::now() - moved);
            MoveTo(display, spot);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return lag;
        }
        Pause();
    }
    return -1;
}

std::vector<int> Numbers(const char* list) {
    std::vector<int> numbers;
    for (const char* p = list; *p != '\0';) {
        numbers.push_back(std::atoi(p));
        const char* comma = std::strchr(p, ',');
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    return numbers;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<int> rates = {125, 1000};
    std::vector<int> durations = {2, 10};
    int runs = 3;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--rates") == 0 && i + 1 < argc) {
            rates = Numbers(argv[++i]);
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            durations = Numbers(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr,
                     "usage: lag_bench [--rates R,..] [--seconds S,..] [--runs N] -- "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "lag_bench: cannot open the X display in DISPLAY\n");
        return 1;
    }
    const pid_t program = fork();
    if (program == 0) {
        execvp(argv[i + 1], argv + i + 1);
        std::perror("lag_bench: exec");
        _exit(127);
    }
    Point point{}, origin{};
    const Clock::time_point started = Clock::now();
    bool found = false;
    while (!found && Clock::now() - started < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        found = FindTargets(display, &point, &origin);
    }
    if (!found) {
        std::fprintf(stderr, "lag_bench: the program's viewports never showed on the screen\n");
        kill(program, SIGTERM);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    FindTargets(display, &point, &origin);
    int status = 0;
    for (int rate : rates) {
        for (int seconds : durations) {
            for (int run = 1; run <= runs; ++run) {
                const double drag = DragLag(display, point, rate, seconds);
                std::printf("drag %d/s %ds run %d: %.1f ms\n", rate, seconds, run, drag);
                const double turn = TurnLag(display, origin, rate, seconds);
                std::printf("turn %d/s %ds run %d: %.1f ms\n", rate, seconds, run, turn);
                // Over the desktop beyond the right of the window, halfway down the screen.
                const Screen* screen = DefaultScreenOfDisplay(display);
                const Point desktop{(origin.x + screen->width) / 2, screen->height / 2};
                if (desktop.x + 90 < screen->width) {
                    const double cursor = CursorLag(display, desktop, rate, seconds);
                    if (cursor >= 0) {
                        std::printf("cursor %d/s %ds run %d: %.1f ms\n", rate, seconds, run,
                                    cursor);
                    }
                }
                std::fflush(stdout);
                status |= drag < 0;
            }
        }
    }
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    XCloseDisplay(display);
    return status;
}
