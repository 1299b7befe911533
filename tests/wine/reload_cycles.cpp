// Loads pluvenor.dll, calls it through the checking JNIEnv and unloads it,
// again and again, as a JVM does when the class loader that loaded it is
// collected; then calls one loaded DLL as often. Prints what the process
// lost and fails when a TLS index is gone or committed private memory grew
// by more than the limit after a warm-up.
//
//   pluvenor_reload_cycles.exe [CYCLES [LIMIT_KIB]]   (2000 and 256 by default)

#include "checking_jni_env.h"
#include "loaded_library.h"
#include "process_resources.h"
#include "services_fixture.h"
#include "stopwatch.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool callOnce(LocateSidHomeFunction entry)
{
    const std::vector<std::string> expected{"PROD1", "C:\\APPS\\HOME1", "INST2", "E:\\QMX"};
    CheckingJniEnv jni;
    jobjectArray result = entry(jni.env(), nullptr);
    return result != nullptr && jni.violations().empty() && CheckingJniEnv::strings(result) == expected;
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

// What one phase cost the process; failed when a step did.
struct Phase {
    bool failed;
    long memoryKib;
    std::size_t tlsBefore;
    std::size_t tlsAfter;

    bool keptWithin(long limitKib) const { return !failed && tlsAfter >= tlsBefore && memoryKib <= limitKib; }
};

// Runs step warmUp times unmeasured, then count times between two readings,
// and prints what the process lost over those.
template <typename Step> Phase measure(const char* what, int warmUp, long count, Step step)
{
    for (int run = 0; run < warmUp; ++run) {
        if (!step()) {
            std::printf("%s: warm-up run %d failed\n", what, run + 1);
            return Phase{true, 0, 0, 0};
        }
    }
    const Figures before = now();
    for (long run = 0; run < count; ++run) {
        if (!step()) {
            std::printf("%s: run %ld failed\n", what, run + 1);
            return Phase{true, 0, 0, 0};
        }
    }
    const Figures after = now();
    const Phase phase{false, kib(after.memory, before.memory), before.tls, after.tls};
    std::printf("%ld %s: committed private memory %+ld KiB, free TLS indexes %zu -> %zu\n", count, what,
                phase.memoryKib, phase.tlsBefore, phase.tlsAfter);
    return phase;
}

// Microseconds one load(, call) and unload of dll takes, over count cycles.
double microsecondsPerCycle(const std::wstring& dll, bool call, long count)
{
    const double start = nowSeconds();
    for (long run = 0; run < count; ++run) {
        HMODULE library = LoadLibraryW(dll.c_str());
        if (!library) {
            return -1;
        }
        if (call) {
            CheckingJniEnv jni;
            findLocateSidHome(library)(jni.env(), nullptr);
        }
        FreeLibrary(library);
    }
    return (nowSeconds() - start) * 1e6 / static_cast<double>(count);
}

// What a cycle costs next to a mingw DLL that does nothing; figures only.
void printCycleCost(const std::wstring& dll, long count)
{
    const std::wstring trivial = besideThisProgram(L"pluvenor_trivial.dll");
    for (const bool call : {false, true}) {
        const double ours = microsecondsPerCycle(dll, call, count);
        const double bare = microsecondsPerCycle(trivial, call, count);
        std::printf("%s: %.1f us a cycle, a trivial mingw DLL %.1f us: %.2fx\n",
                    call ? "load/call/unload" : "load/unload", ours, bare, bare > 0 ? ours / bare : 0.0);
    }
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

    const Phase cyclesPhase =
        measure("load/call/unload cycles", warmUp, cycles, [&dll] { return loadCallUnload(dll); });

    HMODULE library = LoadLibraryW(dll.c_str());
    LocateSidHomeFunction entry = library ? findLocateSidHome(library) : nullptr;
    if (!entry) {
        return 1;
    }
    const Phase callsPhase = measure("calls of one loaded DLL", warmUp, cycles, [entry] { return callOnce(entry); });
    FreeLibrary(library);

    printCycleCost(dll, cycles < 1000 ? cycles : 1000);

    const bool kept = cyclesPhase.keptWithin(limitKib) && callsPhase.keptWithin(limitKib);
    std::printf(kept ? "nothing lost (limit %ld KiB)\n" : "FAILED: resources lost (limit %ld KiB)\n", limitKib);
    return kept ? 0 : 1;
}
