// Loads a DLL, starts and ends threads while it is loaded, and unloads it,
// between markers that a +relay trace shows; prints where the DLL lay and its
// stack canary, so that check_load_trace.sh can tell which calls the DLL
// itself made at each step and whether the canary was seeded.
//
//   pluvenor_load_trace.exe DLL CANARY_RVA [DLL_TO_LOAD_FIRST]

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

DWORD WINAPI doNothing(void* /*unused*/)
{
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        (void)std::fprintf(stderr, "usage: pluvenor_load_trace.exe DLL CANARY_RVA [DLL_TO_LOAD_FIRST]\n");
        return 2;
    }
    const std::uintptr_t canaryRva = std::wcstoul(argv[2], nullptr, 16);
    if (argc > 3 && !LoadLibraryW(argv[3])) {
        (void)std::fprintf(stderr, "cannot load %ls: %lu\n", argv[3], GetLastError());
        return 2;
    }
    OutputDebugStringA("pluvenor-trace: load begins");
    HMODULE library = LoadLibraryW(argv[1]);
    OutputDebugStringA("pluvenor-trace: load ends");
    if (!library) {
        (void)std::fprintf(stderr, "cannot load %ls: %lu\n", argv[1], GetLastError());
        return 1;
    }
    const auto* base = reinterpret_cast<const BYTE*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (canaryRva == 0 || canaryRva + sizeof(std::uintptr_t) > nt->OptionalHeader.SizeOfImage) {
        (void)std::fprintf(stderr, "the canary's address %ls lies outside the DLL\n", argv[2]);
        return 2;
    }
    // A JVM starts and ends threads all the time, with the DLL loaded.
    OutputDebugStringA("pluvenor-trace: threads begin");
    for (int i = 0; i < 2; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
        if (!thread) {
            (void)std::fprintf(stderr, "cannot start a thread: %lu\n", GetLastError());
            return 2;
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    OutputDebugStringA("pluvenor-trace: threads end");
    std::uintptr_t canary = 0;
    std::memcpy(&canary, base + canaryRva, sizeof canary);
    (void)std::printf("module %p %lx\ncanary %llx\n", static_cast<const void*>(base),
                      static_cast<unsigned long>(nt->OptionalHeader.SizeOfImage),
                      static_cast<unsigned long long>(canary));
    (void)std::fflush(stdout);
    OutputDebugStringA("pluvenor-trace: unload begins");
    FreeLibrary(library);
    OutputDebugStringA("pluvenor-trace: unload ends");
    return 0;
}
