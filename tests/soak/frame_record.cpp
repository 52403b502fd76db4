// Preloaded into the program the soak drives (LD_PRELOAD). At the end of every frame (glFinish,
// which the program calls once a frame, with the frame's framebuffer bound), on X11 (GLX) and on
// Wayland (EGL) alike, it reads back the frame about to be shown and keeps it in the record file
// SWEEP_SOAK_RECORD (frame_record.h), which the soak's driver made and maps too, under the
// current context (one a viewport); it counts the OpenGL errors pending there. Nothing else of
// the program changes: the frame is read after the real glFinish, into the mapped file, and the
// read leaves the context's state as it was.
//
//   SWEEP_SOAK_PLANT_STALE_AFTER=N  a planted fault, to show the soak can fail: from the N-th
//                                   frame on, the second context that drew keeps its frames
//                                   recorded, but the program's own read-back of them (the
//                                   glReadPixels after the glFinish) reads nothing, as a viewport
//                                   that stopped presenting after some event would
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

// The real function behind one this library stands in for.
template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The program's next read-back is to read nothing (the planted fault).
bool g_holdBackNextRead = false;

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

// Keeps the frame in the current context's framebuffer as `handle`'s last; returns whether the
// program's read-back of it is to be held back (the planted fault).
bool KeepFrame(uint64_t handle, int width, int height) {
    soak::RecordHeader* record = Record();
    if (record == nullptr) {
        return false;
    }
    static const auto readPixels = Next<ReadPixels>("glReadPixels");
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

// The context current on this thread, GLX's or EGL's, whichever the platform made.
uint64_t CurrentContext() {
    using Current = void* (*)();
    static const auto glx = Find<Current>("glXGetCurrentContext");
    static const auto egl = Find<Current>("eglGetCurrentContext");
    void* context = glx != nullptr ? glx() : nullptr;
    if (context == nullptr && egl != nullptr) {
        context = egl();
    }
    return reinterpret_cast<uint64_t>(context);
}

}  // namespace

extern "C" void glFinish() {
    using Finish = void (*)();
    static const auto next = Next<Finish>("glFinish");
    static const auto getIntegerv = Find<GetIntegerv>("glGetIntegerv");
    if (next != nullptr) {
        next();
    }
    constexpr GLenum kViewport = 0x0BA2;
    GLint viewport[4] = {0, 0, 0, 0};
    if (getIntegerv != nullptr) {
        getIntegerv(kViewport, viewport);
    }
    const uint64_t context = CurrentContext();
    g_holdBackNextRead = context != 0 && KeepFrame(context, viewport[2], viewport[3]);
}

extern "C" void glReadPixels(GLint x, GLint y, int width, int height, GLenum format, GLenum type,
                             void* pixels) {
    static const auto next = Next<ReadPixels>("glReadPixels");
    if (g_holdBackNextRead) {
        g_holdBackNextRead = false;
        return;
    }
    if (next != nullptr) {
        next(x, y, width, height, format, type, pixels);
    }
}
