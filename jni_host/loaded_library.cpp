/*
 * Resolves the native method's export by trying its possible names in turn, and builds paths
 * beside the running program.
 */
#include "loaded_library.h"

namespace {

// On 32-bit Windows HotSpot first looks for the __stdcall decoration, then
// for the plain name.
#if defined(_WIN64)
const char* const jvmExportNames[] = {"Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome"};
#else
// The 8 counts argument bytes: two pointers of four bytes each.
const char* const jvmExportNames[] = {"_Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome@8",
                                      "Java_velmor_install_prereqs_util_W32LocateSidNative_w32LocateSidHome"};
#endif

} // namespace

LocateSidHomeFunction findLocateSidHome(HMODULE library)
{
    for (const char* name : jvmExportNames) {
        if (FARPROC found = GetProcAddress(library, name)) {
            return reinterpret_cast<LocateSidHomeFunction>(reinterpret_cast<void*>(found));
        }
    }
    return nullptr;
}

std::wstring besideThisProgram(const wchar_t* fileName)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, length);
    // The + 1 keeps the separator. Without one, npos + 1 wraps to 0 and only fileName remains.
    return program.substr(0, program.find_last_of(L"\\/") + 1) + fileName;
}
