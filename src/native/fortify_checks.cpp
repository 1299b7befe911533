#include "native/stack_guard.h"

#include <cstddef>
#include <cstring>

// The checked copy that _FORTIFY_SOURCE turns a memcpy into where the
// compiler knows the destination's size but not the length: the one such
// check the library's code makes. libssp has it too, but linking libssp
// brings its canary set-up (stack_guard.cpp says why that is kept out).

extern "C" void* __memcpy_chk(void* destination, const void* source, std::size_t length, // NOLINT
                              std::size_t destinationSize)
{
    if (length > destinationSize) {
        __chk_fail();
    }
    return std::memcpy(destination, source, length);
}
