#pragma once

// Keeps blocks of 128 KiB and more off the main heap where the program's drawing would otherwise
// make that heap grow for as long as it runs: on Qt's Wayland platform (large_blocks.cpp). Call
// once the application object exists; nothing elsewhere.
void KeepLargeBlocksOffTheHeap();
