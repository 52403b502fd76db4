#pragma once

// The small value types that travel with every window message: client points and rectangles in
// framebuffer pixels (origin at the top-left corner of the viewport, y growing downwards) and the
// key-state flags of a mouse message. On a screen with a device-pixel ratio r a logical position
// p is p * r, and a client rectangle is the framebuffer size.

#include <cstdint>

struct ClientPoint {
    int32_t x;
    int32_t y;
};

// right and bottom are the width and height, since left and top are always 0 for a client area.
struct ClientRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The key-state flags that come with every mouse message.
namespace MouseFlag {
constexpr uint32_t LeftButton = 0x1;
constexpr uint32_t RightButton = 0x2;
constexpr uint32_t Shift = 0x4;
constexpr uint32_t Control = 0x8;
constexpr uint32_t MiddleButton = 0x10;
}  // namespace MouseFlag
