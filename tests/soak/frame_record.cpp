// Preloaded into the program the soak drives (LD_PRELOAD). At every swap, on X11 (GLX) and on
// Wayland (EGL) alike, it reads back the frame about to be shown and keeps it in the record file
// SWEEP_SOAK_RECORD (frame_record.h), which the soak's driver made and maps too; it counts the
// OpenGL errors pending there. Nothing else of the program changes: the frame is read before
// the real swap, and the read leaves the context's state as it was.
//
//   SWEEP_SOAK_PLANT_STALE_AFTER=N  a planted fault, to show the soak can fail: from the N-th
//                                   swap on, the second window that drew keeps its frames
//                                   recorded but never swaps them, as a viewport that stopped
//                                   presenting after some event would
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/soak/frame_record.h"

namespace {

using GLenum = unsigned int;
using GLint = int;
using ReadPixels = void (*)(GLint, GLint, int, int, GLenum, GLenum, void*);
using GetError = GLenum (*)();
using GetIntegerv = void (*)(GLenum, GLint*);
using PixelStorei = void (*)(GLenum, GLint);
constexpr GLenum kRgba = 0x1908;
constexpr GLenum kUnsignedByte = 0x1401;
constexpr GLenum kPackAlignment = 0x0D05;
constexpr GLenum kPackRowLength = 0x0D02;

soak::RecordHeader* g_record = nullptr;
bool g_opened = false;

soak::RecordHeader* Record() {
    if (!g_opened) {
        g_opened = true;
        const char* path = std::getenv("SWEEP_SOAK_RECORD");
        const int fd = path != nullptr ? open(path, O_RDWR) : -1;
        if (fd >= 0) {
            void* map =
                mmap(nullptr, soak::kRecordBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (map != MAP_FAILED) {
                g_record = static_cast<soak::RecordHeader*>(map);
            }
        }
    }
    return g_record != nullptr && g_record->magic == soak::kRecordMagic ? g_record : nullptr;
}

template <typename Function>
Function Find(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

int SlotOf(soak::RecordHeader* record, uint64_t handle) {
    for (int i = 0; i < soak::kMaxSurfaces; ++i) {
        if (record->surfaces[i].handle == handle) {
            return i;
        }
    }
    for (int i = 0; i < soak::kMaxSurfaces; ++i) {
        if (record->surfaces[i].handle == 0) {
            record->surfaces[i].handle = handle;
            record->surfaceCount = static_cast<uint32_t>(i + 1);
            return i;
        }
    }
    return -1;
}

// Keeps the frame in the current context's back buffer as `handle`'s last; returns whether its
// swap is to be held back (the planted fault).
bool KeepFrame(uint64_t handle, int width, int height) {
    soak::RecordHeader* record = Record();
    if (record == nullptr) {
        return false;
    }
    static const auto readPixels = Find<ReadPixels>("glReadPixels");
    static const auto getError = Find<GetError>("glGetError");
    static const auto getIntegerv = Find<GetIntegerv>("glGetIntegerv");
    static const auto pixelStorei = Find<PixelStorei>("glPixelStorei");
    if (readPixels == nullptr || getError == nullptr || getIntegerv == nullptr ||
        pixelStorei == nullptr) {
        return false;
    }
    for (GLenum error = getError(); error != 0; error = getError()) {
        if (record->glErrors++ == 0) {
            record->firstGlError = error;
        }
    }
    ++record->swaps;
    const int slot = SlotOf(record, handle);
    if (slot < 0 || width <= 0 || height <= 0 || width > soak::kMaxWidth ||
        height > soak::kMaxHeight) {
        return false;
    }
    soak::SurfaceRecord& surface = record->surfaces[slot];
    __atomic_add_fetch(&surface.sequence, 1, __ATOMIC_ACQ_REL);
    surface.width = width;
    surface.height = height;
    GLint alignment = 4, rowLength = 0;
    getIntegerv(kPackAlignment, &alignment);
    getIntegerv(kPackRowLength, &rowLength);
    pixelStorei(kPackAlignment, 4);
    pixelStorei(kPackRowLength, 0);
    readPixels(0, 0, width, height, kRgba, kUnsignedByte,
               reinterpret_cast<unsigned char*>(record) + soak::FrameOffset(slot));
    pixelStorei(kPackAlignment, alignment);
    pixelStorei(kPackRowLength, rowLength);
    ++surface.swaps;
    __atomic_add_fetch(&surface.sequence, 1, __ATOMIC_ACQ_REL);

    static const char* plant = std::getenv("SWEEP_SOAK_PLANT_STALE_AFTER");
    if (plant != nullptr && slot == 1 && record->swaps >= std::strtoull(plant, nullptr, 10)) {
        ++record->plantedSkips;
        return true;
    }
    return false;
}

}  // namespace

extern "C" void glXSwapBuffers(void* display, unsigned long drawable) {
    using Swap = void (*)(void*, unsigned long);
    using Query = void (*)(void*, unsigned long, int, unsigned int*);
    static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static const auto query = Find<Query>("glXQueryDrawable");
    constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;
    unsigned int width = 0, height = 0;
    if (query != nullptr) {
        query(display, drawable, kGlxWidth, &width);
        query(display, drawable, kGlxHeight, &height);
    }
    if (KeepFrame(drawable, static_cast<int>(width), static_cast<int>(height))) {
        return;
    }
    if (next != nullptr) {
        next(display, drawable);
    }
}

extern "C" unsigned int eglSwapBuffers(void* display, void* surface) {
    using Swap = unsigned int (*)(void*, void*);
    using Query = unsigned int (*)(void*, void*, int, int*);
    static const auto next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "eglSwapBuffers"));
    static const auto query = Find<Query>("eglQuerySurface");
    constexpr int kEglWidth = 0x3057, kEglHeight = 0x3056;
    int width = 0, height = 0;
    if (query != nullptr) {
        query(display, surface, kEglWidth, &width);
        query(display, surface, kEglHeight, &height);
    }
    if (KeepFrame(reinterpret_cast<uint64_t>(surface), width, height)) {
        return 1;
    }
    return next != nullptr ? next(display, surface) : 0;
}
