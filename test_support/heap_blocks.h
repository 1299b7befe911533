#pragma once

// Blocks of the library's heap that are taken and not yet given back, where
// the program can see them: a test program whose allocation seam counts them
// sets this; elsewhere (the DLL's own heap) it stays null.
inline long (*liveHeapBlocks)() = nullptr;
