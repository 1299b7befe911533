// Loads pluvenor.dll into a process that already has what any JVM has
// (kernel32, advapi32, msvcrt) and fails when loading it, or calling it,
// brings any other module into the process: the loader lock is held while a
// DLL attaches, and whatever loads then is loaded under it.

#include "checking_jni_env.h"
#include "loaded_library.h"
#include "services_fixture.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::wstring> loadedModules()
{
    std::set<std::wstring> modules;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return modules;
    }
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Module32FirstW(snapshot, &entry) != FALSE; more; more = Module32NextW(snapshot, &entry) != FALSE) {
        std::wstring name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return towlower(c); });
        modules.insert(name);
    }
    CloseHandle(snapshot);
    return modules;
}

int reportAdded(const char* when, const std::set<std::wstring>& before, const std::set<std::wstring>& after,
                const std::wstring& allowed)
{
    int unexpected = 0;
    for (const std::wstring& module : after) {
        if (before.count(module) == 0 && module != allowed) {
            std::printf("%s loaded %ls\n", when, module.c_str());
            ++unexpected;
        }
    }
    return unexpected;
}

} // namespace

int main()
{
    ServicesFixture registry;
    registry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");

    const std::set<std::wstring> atStart = loadedModules();
    HMODULE library = LoadLibraryW(besideThisProgram(L"pluvenor.dll").c_str());
    if (!library) {
        std::printf("LoadLibrary failed: %lu\n", GetLastError());
        return 1;
    }
    const std::set<std::wstring> afterLoad = loadedModules();
    int unexpected = reportAdded("loading pluvenor.dll", atStart, afterLoad, L"pluvenor.dll");

    LocateSidHomeFunction entry = findLocateSidHome(library);
    CheckingJniEnv jni;
    if (!entry || !entry(jni.env(), nullptr)) {
        std::printf("the call failed\n");
        return 1;
    }
    unexpected += reportAdded("calling pluvenor.dll", afterLoad, loadedModules(), L"");
    FreeLibrary(library);
    unexpected += reportAdded("unloading pluvenor.dll", atStart, loadedModules(), L"");

    std::printf("%zu modules at start; pluvenor.dll brought %d others\n", atStart.size(), unexpected);
    return unexpected == 0 ? 0 : 1;
}
