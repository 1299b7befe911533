// Loads and unloads a DLL between markers that a +relay trace shows, and
// prints where the DLL lay, so that check_load_trace.sh can tell which calls
// the DLL itself made while it was loaded and unloaded.
//
//   pluvenor_load_trace.exe DLL [DLL_TO_LOAD_FIRST]

#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: pluvenor_load_trace.exe DLL [DLL_TO_LOAD_FIRST]\n");
        return 2;
    }
    if (argc > 2 && !LoadLibraryW(argv[2])) {
        (void)std::fprintf(stderr, "cannot load %ls: %lu\n", argv[2], GetLastError());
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
    (void)std::printf("module %p %lx\n", static_cast<const void*>(base),
                      static_cast<unsigned long>(nt->OptionalHeader.SizeOfImage));
    (void)std::fflush(stdout);
    OutputDebugStringA("pluvenor-trace: unload begins");
    FreeLibrary(library);
    OutputDebugStringA("pluvenor-trace: unload ends");
    return 0;
}
