// The threads runtime that libstdc++ brings in (winpthreads) imports
// GetTickCount64, which Windows XP and Server 2003 lack: their loader would
// refuse the tool. Its import slot is filled here instead, so the tool starts
// where the DLL loads: milliseconds from the performance counter, which
// those systems have, as a count that never wraps.

#include <windows.h>

namespace {

ULONGLONG WINAPI tickCount64()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER count{};
    if (QueryPerformanceFrequency(&frequency) == FALSE || frequency.QuadPart <= 0 ||
        QueryPerformanceCounter(&count) == FALSE) {
        return GetTickCount();
    }
    const auto ticks = static_cast<ULONGLONG>(count.QuadPart);
    const auto perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

} // namespace

// The import's own symbol, as the import library would have defined it.
#if defined(_WIN64)
extern "C" ULONGLONG(WINAPI* tickCount64Import)() __asm__("__imp_GetTickCount64");
#else
extern "C" ULONGLONG(WINAPI* tickCount64Import)() __asm__("__imp__GetTickCount64@0");
#endif
ULONGLONG(WINAPI* tickCount64Import)() = &tickCount64;
