#pragma once

// The record of frames the soak's program shares with its driver: a file both map, in which the
// library preloaded into the program (frame_record.cpp) keeps, for each window it draws into,
// the last frame it handed to the display server, read back at the end of the frame, and the
// count of OpenGL errors it found pending there. The driver (soak.cpp) compares those frames
// with what the server's screen shows.
#include <cstddef>
#include <cstdint>

namespace soak {

constexpr uint32_t kRecordMagic = 0x5357504b;  // "SWPK"
constexpr int kMaxSurfaces = 8;
constexpr int kMaxWidth = 2048;
constexpr int kMaxHeight = 1536;
constexpr size_t kFrameBytes = size_t(kMaxWidth) * kMaxHeight * 4;

struct SurfaceRecord {
    uint64_t handle;  // the GLX drawable or EGL surface; 0: slot free
    int32_t width;
    int32_t height;
    // Odd while the frame below is being written: a reader takes the frame only if the count
    // is even and the same before and after it reads.
    uint64_t sequence;
    uint64_t swaps;
};

struct RecordHeader {
    uint32_t magic;
    uint32_t surfaceCount;
    uint64_t swaps;         // every swap of every window
    uint64_t glErrors;      // OpenGL errors pending at a swap
    uint32_t firstGlError;  // the first of them
    uint32_t plantedSkips;  // swaps the planted fault held back
    SurfaceRecord surfaces[kMaxSurfaces];
};

constexpr size_t kHeaderBytes = 4096;
static_assert(sizeof(RecordHeader) <= kHeaderBytes, "the header fits its page");
constexpr size_t kRecordBytes = kHeaderBytes + kMaxSurfaces * kFrameBytes;

// Surface `index`'s frame: width x height RGBA pixels, bottom row first (as OpenGL reads).
inline size_t FrameOffset(int index) {
    return kHeaderBytes + size_t(index) * kFrameBytes;
}

}  // namespace soak
