#include "native/stack_guard.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

// The library keeps no state: attaching only seeds this module's stack
// canary (mingw builds; MSVC's runtime seeds its own /GS cookie), and nothing
// needs undoing at detach.
PLUVENOR_NO_STACK_PROTECTOR BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        seedStackGuard(reinterpret_cast<std::uintptr_t>(instance));
    }
    return TRUE;
}
