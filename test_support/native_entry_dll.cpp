/*
 * Reaches the native method through the built DLL: the library is loaded once, the export is
 * looked up in it once, and both results are kept until the program ends. A failure at either step
 * prints a message and aborts the program.
 */
#include "native_entry.h"

#include "loaded_library.h"

#include <cstdio>
#include <cstdlib>

namespace {

HMODULE loadLibrary()
{
    // Next to this program, where the build puts it.
    HMODULE library = LoadLibraryW(besideThisProgram(L"pluvenor.dll").c_str());
    if (!library) {
        (void)std::fprintf(stderr, "LoadLibrary(pluvenor.dll) failed: %lu\n", GetLastError());
        std::abort();
    }
    return library;
}

LocateSidHomeFunction lookUp()
{
    LocateSidHomeFunction entry = findLocateSidHome(libraryModule());
    if (!entry) {
        (void)std::fprintf(stderr, "pluvenor.dll exports w32LocateSidHome under no name a JVM looks for\n");
        std::abort();
    }
    return entry;
}

} // namespace

HMODULE libraryModule()
{
    // Initialised once, even when several threads call together.
    static const HMODULE library = loadLibrary();
    return library;
}

LocateSidHomeFunction locateSidHomeEntry()
{
    static const auto entry = lookUp();
    return entry;
}
