#include "native/stack_guard.h"

#include <cstddef>
#include <cstring>

// The checked copies that _FORTIFY_SOURCE turns a memcpy into where the
// compiler knows the destination's size but not the length. libssp has them
// too, but linking libssp brings its canary set-up (stack_guard.cpp says why
// that is kept out). Each sits in an object of its own, so only what the code
// calls reaches the DLL.

extern "C" void* __memcpy_chk(void* destination, const void* source, std::size_t length, // NOLINT
                              std::size_t destinationSize)
{
    if (length > destinationSize) {
        __chk_fail();
    }
    return std::memcpy(destination, source, length);
}
