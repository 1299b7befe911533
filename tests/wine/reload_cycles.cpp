// Loads pluvenor.dll, calls it through the checking JNIEnv and unloads it,
// again and again, as a JVM does when the class loader that loaded it is
// collected; then calls one loaded DLL as often. Prints what the process
// lost and fails when a TLS index is gone or committed private memory grew
// by more than the limit after a warm-up.
//
//   pluvenor_reload_cycles.exe [CYCLES [LIMIT_KIB]]   (2000 and 256 by default)

#include "fake_jni_env.h"
#include "loaded_library.h"
#include "process_resources.h"
#include "services_fixture.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool callOnce(LocateSidHomeFunction entry)
{
    const std::vector<std::string> expected{"PROD1", "C:\\APPS\\HOME1", "INST2", "E:\\QMX"};
    FakeJniEnv jni;
    jobjectArray result = entry(jni.env(), nullptr);
    return result != nullptr && jni.violations().empty() && FakeJniEnv::strings(result) == expected;
}

bool loadCallUnload(const std::wstring& dll)
{
    HMODULE library = LoadLibraryW(dll.c_str());
    if (!library) {
        std::printf("LoadLibrary failed: %lu\n", GetLastError());
        return false;
    }
    LocateSidHomeFunction entry = findLocateSidHome(library);
    const bool called = entry != nullptr && callOnce(entry);
    FreeLibrary(library);
    if (GetModuleHandleW(dll.c_str())) {
        std::printf("FreeLibrary left the DLL loaded\n");
        return false;
    }
    return called;
}

struct Figures {
    std::size_t memory;
    std::size_t tls;
};

Figures now()
{
    return Figures{committedPrivateBytes(), freeTlsIndexes()};
}

long kib(std::size_t after, std::size_t before)
{
    return (static_cast<long>(after) - static_cast<long>(before)) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    const long limitKib = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 256;
    const int warmUp = 50;
    const std::wstring dll = besideThisProgram(L"pluvenor.dll");

    ServicesFixture registry;
    registry.addService("VelmorServicePROD1", "c:\\apps\\home1\\bin\\svc.exe PROD1");
    registry.addService("VelmorQMXServiceINST2", "e:\\qmx\\bin\\q.exe");

    for (int cycle = 0; cycle < warmUp; ++cycle) {
        if (!loadCallUnload(dll)) {
            return 1;
        }
    }
    const Figures beforeCycles = now();
    for (long cycle = 0; cycle < cycles; ++cycle) {
        if (!loadCallUnload(dll)) {
            std::printf("cycle %ld failed\n", cycle + 1);
            return 1;
        }
    }
    const Figures afterCycles = now();
    std::printf("%ld load/call/unload cycles: committed private memory %+ld KiB, free TLS indexes %zu -> %zu\n", cycles,
                kib(afterCycles.memory, beforeCycles.memory), beforeCycles.tls, afterCycles.tls);

    HMODULE library = LoadLibraryW(dll.c_str());
    LocateSidHomeFunction entry = library ? findLocateSidHome(library) : nullptr;
    if (!entry) {
        return 1;
    }
    for (int call = 0; call < warmUp; ++call) {
        callOnce(entry);
    }
    const Figures beforeCalls = now();
    for (long call = 0; call < cycles; ++call) {
        if (!callOnce(entry)) {
            std::printf("call %ld failed\n", call + 1);
            return 1;
        }
    }
    const Figures afterCalls = now();
    FreeLibrary(library);
    std::printf("%ld calls of one loaded DLL: committed private memory %+ld KiB, free TLS indexes %zu -> %zu\n", cycles,
                kib(afterCalls.memory, beforeCalls.memory), beforeCalls.tls, afterCalls.tls);

    const bool kept = afterCycles.tls >= beforeCycles.tls && afterCalls.tls >= beforeCalls.tls &&
                      kib(afterCycles.memory, beforeCycles.memory) <= limitKib &&
                      kib(afterCalls.memory, beforeCalls.memory) <= limitKib;
    std::printf(kept ? "nothing lost (limit %ld KiB)\n" : "FAILED: resources lost (limit %ld KiB)\n", limitKib);
    return kept ? 0 : 1;
}
