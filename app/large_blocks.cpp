#include "app/large_blocks.h"

#include <malloc.h>

#include "app/wayland_platform.h"

// Measured with the soak through each display server (Debian 12: glibc 2.36, Qt 6.4, Mesa's
// llvmpipe): on Wayland (Weston, sway, mutter, KWin) the program's resident memory grew by about
// 2 MiB every 100,000 pointer events, all of it in the main heap, while the memory in use stayed
// flat (a heap profile over 60,000 events); on X11 it stayed flat over a million. glibc's malloc
// raises its mmap threshold each time a block it had mapped is freed (malloc.c, the dynamic
// threshold, up to 32 MiB), so that the large blocks allocated and freed again while drawing on
// that path are carved out of the main heap from then on, where small lasting allocations split
// the free space and the heap never shrinks. Fixing the threshold at glibc's default keeps those
// blocks mapped, and each goes back to the system when freed: over 250,000 events through sway
// the heap then stayed within half a MiB.
void KeepLargeBlocksOffTheHeap() {
    if (!IsWaylandPlatform()) {
        return;
    }
    constexpr int kGlibcDefaultThreshold = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kGlibcDefaultThreshold);
}
