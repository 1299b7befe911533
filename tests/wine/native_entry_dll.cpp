#include "support/native_entry.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The names a JVM tries, in its order: on 32-bit Windows HotSpot first looks
// for the __stdcall decoration, then for the plain name.
#if defined(_WIN64)
const char* const jvmExportNames[] = {"Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome"};
#else
const char* const jvmExportNames[] = {"_Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome@8",
                                      "Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome"};
#endif

LocateSidHomeFunction lookUp()
{
    // Next to this program, where the build puts it.
    HMODULE library = LoadLibraryW(L"pluvenor.dll");
    if (!library) {
        (void)std::fprintf(stderr, "LoadLibrary(pluvenor.dll) failed: %lu\n", GetLastError());
        std::abort();
    }
    for (const char* name : jvmExportNames) {
        if (FARPROC found = GetProcAddress(library, name)) {
            return reinterpret_cast<LocateSidHomeFunction>(reinterpret_cast<void*>(found));
        }
    }
    (void)std::fprintf(stderr, "pluvenor.dll exports w32LocateSidHome under no name a JVM looks for\n");
    std::abort();
}

} // namespace

LocateSidHomeFunction locateSidHomeEntry()
{
    static const auto entry = lookUp();
    return entry;
}
