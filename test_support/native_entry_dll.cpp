#include "loaded_library.h"

#include <cstdio>
#include <cstdlib>

namespace {

LocateSidHomeFunction lookUp()
{
    // Next to this program, where the build puts it.
    HMODULE library = LoadLibraryW(besideThisProgram(L"pluvenor.dll").c_str());
    if (!library) {
        (void)std::fprintf(stderr, "LoadLibrary(pluvenor.dll) failed: %lu\n", GetLastError());
        std::abort();
    }
    LocateSidHomeFunction entry = findLocateSidHome(library);
    if (!entry) {
        (void)std::fprintf(stderr, "pluvenor.dll exports w32LocateSidHome under no name a JVM looks for\n");
        std::abort();
    }
    return entry;
}

} // namespace

LocateSidHomeFunction locateSidHomeEntry()
{
    static const auto entry = lookUp();
    return entry;
}
