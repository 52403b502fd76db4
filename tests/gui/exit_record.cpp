// Preloaded into the shipped program (LD_PRELOAD) by the tests of how it ends. It stands for
// the tools users attach to a program, coverage, leak checkers, profilers and OpenGL call
// recorders, which write their data from the process's exit handlers:
//   SWEEP_EXIT_RECORD=path        at exit, writes a record of kRecordLines lines to `path`, the
//                                 last "end of record"; an end that skips the exit handlers
//                                 leaves no file, one cut short a partial file
//   SWEEP_PLANT_TEARDOWN_HANG=1   wl_display_disconnect, which Qt's Wayland platform calls last
//                                 as the application object goes, never returns: a teardown
//                                 that waits for ever
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRecordLines = 10000;

void WriteRecord() {
    const char* path = std::getenv("SWEEP_EXIT_RECORD");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::FILE* record = std::fopen(path, "w");
    if (record == nullptr) {
        return;
    }
    // Buffered, as the tools' own writers are: only a completed exit flushes it all.
    for (int line = 1; line <= kRecordLines; ++line) {
        std::fprintf(record, "line %d of the record of process %d\n", line, int(getpid()));
    }
    std::fputs("end of record\n", record);
    std::fclose(record);
}

__attribute__((constructor)) void RegisterAtExit() {
    std::atexit(WriteRecord);
}

}  // namespace

extern "C" void wl_display_disconnect(void* display) {
    if (std::getenv("SWEEP_PLANT_TEARDOWN_HANG") != nullptr) {
        for (;;) {
            pause();
        }
    }
    using Disconnect = void (*)(void*);
    const auto next = reinterpret_cast<Disconnect>(dlsym(RTLD_NEXT, "wl_display_disconnect"));
    if (next != nullptr) {
        next(display);
    }
}
