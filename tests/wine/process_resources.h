#pragma once

#include <cstddef>

// What a process holds, measured the way that works under Wine too (whose
// GetProcessMemoryInfo and GetProcessHandleCount report 0).

// Bytes of committed private memory: every region a VirtualQuery walk finds.
std::size_t committedPrivateBytes();

// TLS indexes still free: all taken with TlsAlloc, counted, given back.
std::size_t freeTlsIndexes();
