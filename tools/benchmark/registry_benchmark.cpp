// Prints what one w32LocateSidHome call costs next to a bare loop making the
// registry calls its answer needs (one walk of the Services key through the
// wide functions, with an open and a query per match), at two sizes of the
// Services key and with many matches; then how many calls fail while keys
// come and go deep below Services. With --baseline OLD.dll, the same figures
// for another build of the DLL beside them. Figures only; no pass or fail.
//
//   pluvenor_benchmark.exe [--baseline OLD.dll]

#include "checking_jni_env.h"
#include "loaded_library.h"
#include "native_entry.h"
#include "stopwatch.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t servicesPath[] = L"SYSTEM\\CurrentControlSet\\Services";

std::wstring servicePath(const std::wstring& name)
{
    return std::wstring(servicesPath) + L"\\" + name;
}

void createKeys(const std::vector<std::wstring>& names, bool withImagePath)
{
    for (const std::wstring& name : names) {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, servicePath(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        if (withImagePath) {
            const std::wstring path = L"c:\\velmor\\" + name + L"\\bin\\svc.exe";
            const std::size_t bytes = (path.size() + 1) * sizeof(wchar_t);
            RegSetValueExW(key, L"ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(bytes));
        }
        RegCloseKey(key);
    }
}

void deleteKeys(const std::vector<std::wstring>& names)
{
    for (const std::wstring& name : names) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, servicePath(name).c_str());
    }
}

// The registry work of one call and nothing else: the wide functions, one
// walk, an open and a query per match into a buffer that holds the usual path.
std::size_t bareLoop()
{
    std::size_t found = 0;
    HKEY services = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesPath, 0, KEY_READ, &services) != 0) {
        return 0;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        const LONG status = RegEnumKeyExW(services, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            break;
        }
        if (std::wcsncmp(name, L"VelmorService", 13) != 0 && std::wcsncmp(name, L"VelmorQMXService", 16) != 0) {
            continue;
        }
        wchar_t path[300] = L"SYSTEM\\CurrentControlSet\\Services\\";
        std::wcsncat(path, name, nameLength);
        HKEY service = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &service) == ERROR_SUCCESS) {
            wchar_t data[512];
            DWORD type = REG_SZ;
            DWORD size = sizeof data;
            if (RegQueryValueExW(service, L"ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                ERROR_SUCCESS) {
                ++found;
            }
            RegCloseKey(service);
        }
    }
    RegCloseKey(services);
    return found;
}

// The DLL beside this program, and the baseline if one was given.
LocateSidHomeFunction baselineEntry = nullptr;

std::vector<std::string> callOf(LocateSidHomeFunction entry, bool& raised)
{
    CheckingJniEnv jni;
    jobjectArray result = entry(jni.env(), nullptr);
    raised = result == nullptr;
    return result ? CheckingJniEnv::strings(result) : std::vector<std::string>{};
}

std::size_t libraryCall()
{
    bool raised = false;
    return callOf(locateSidHomeEntry(), raised).size() / 2;
}

std::size_t baselineCall()
{
    bool raised = false;
    return callOf(baselineEntry, raised).size() / 2;
}

template <typename Work> double secondsFor(Work work)
{
    const double start = nowSeconds();
    work();
    return nowSeconds() - start;
}

// 0 for a setting that could not be measured.
double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

DWORD servicesSubkeyCount()
{
    HKEY services = nullptr;
    DWORD count = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, servicesPath, 0, KEY_READ, &services) == ERROR_SUCCESS) {
        RegQueryInfoKeyW(services, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        RegCloseKey(services);
    }
    return count;
}

struct Samples {
    std::vector<double> library;
    std::vector<double> baseline;
    std::vector<double> bare;
};

struct Setting {
    DWORD subkeys = 0; // in the Services key, ours included
    std::size_t matches = 0;
    Samples samples;
    DWORD measuredSubkeys = 0;
};

void measure(Setting& setting)
{
    const DWORD existing = servicesSubkeyCount();
    if (existing + setting.matches > setting.subkeys) {
        std::printf("setup error: the Services key already holds %lu subkeys\n", existing);
        return;
    }
    const std::size_t unrelated = setting.subkeys - existing - setting.matches;
    std::vector<std::wstring> others;
    std::vector<std::wstring> velmor;
    for (std::size_t i = 0; i < unrelated; ++i) {
        others.push_back(L"BenchOtherService" + std::to_wstring(100000 + i));
    }
    for (std::size_t i = 0; i < setting.matches; ++i) {
        velmor.push_back((i % 2 != 0 ? L"VelmorQMXServiceB" : L"VelmorServiceB") + std::to_wstring(1000 + i));
    }
    createKeys(others, false);
    createKeys(velmor, true);
    setting.measuredSubkeys = servicesSubkeyCount();

    if (libraryCall() != setting.matches || bareLoop() != setting.matches ||
        (baselineEntry && baselineCall() != setting.matches)) {
        std::printf("setup error: expected %zu matches\n", setting.matches);
    }
    // One run of each in turn, so that both see the same machine; the median
    // keeps the odd slow run of the Wine server out of the figure.
    const int runs = setting.subkeys > 1000 ? 25 : 151;
    for (int run = 0; run < runs; ++run) {
        setting.samples.library.push_back(secondsFor(libraryCall));
        if (baselineEntry) {
            setting.samples.baseline.push_back(secondsFor(baselineCall));
        }
        setting.samples.bare.push_back(secondsFor(bareLoop));
    }
    std::printf("  %5lu subkeys, %3zu matching: call %9.1f us, bare loop %9.1f us\n", setting.measuredSubkeys,
                setting.matches, median(setting.samples.library) * 1e6, median(setting.samples.bare) * 1e6);
    deleteKeys(velmor);
    deleteKeys(others);
}

// How long the calls of each DLL run at each rate of changes.
constexpr double churnSeconds = 15.0;

// Calls that fail while another thread adds and deletes keys deep below
// Services at a steady rate, as installers do while ours asks.
struct ChurnResult {
    int calls = 0;
    int failed = 0;
    int wrong = 0;
};

ChurnResult churn(LocateSidHomeFunction entry, int changesPerSecond, const std::vector<std::string>& expected)
{
    const std::wstring deep = servicePath(L"BenchDeep\\Parameters\\Levels");
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        const auto period = std::chrono::microseconds(1000000 / changesPerSecond);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; !stop; ++i) {
            const std::wstring key = deep + L"\\Leaf" + std::to_wstring(i % 2);
            if (i % 2 == 0) {
                HKEY created = nullptr;
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                nullptr);
                RegCloseKey(created);
            } else {
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, (deep + L"\\Leaf0").c_str());
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    ChurnResult result;
    const double start = nowSeconds();
    while (nowSeconds() - start < churnSeconds) {
        bool raised = false;
        const std::vector<std::string> got = callOf(entry, raised);
        ++result.calls;
        result.failed += raised ? 1 : 0;
        result.wrong += !raised && got != expected ? 1 : 0;
    }
    stop = true;
    changer.join();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (deep + L"\\Leaf0").c_str());
    return result;
}

void measureChurn()
{
    const DWORD existing = servicesSubkeyCount();
    std::vector<std::wstring> others;
    std::vector<std::wstring> velmor;
    others.reserve(730);
    velmor.reserve(20);
    for (DWORD i = existing; i + 20 < 730; ++i) {
        others.push_back(L"BenchOtherService" + std::to_wstring(100000 + i));
    }
    for (int i = 0; i < 20; ++i) {
        velmor.push_back(L"VelmorServiceC" + std::to_wstring(1000 + i));
    }
    createKeys(others, false);
    createKeys(velmor, true);
    const std::vector<std::wstring> deepKeys = {L"BenchDeep", L"BenchDeep\\Parameters",
                                                L"BenchDeep\\Parameters\\Levels"};
    createKeys(deepKeys, false);
    bool raised = false;
    const std::vector<std::string> expected = callOf(locateSidHomeEntry(), raised);
    std::printf("\nWhile keys come and go deep below Services (%lu subkeys, 20 matching, %.0f s each):\n",
                servicesSubkeyCount(), churnSeconds);
    std::printf("%-8s %-14s %-10s %8s %8s %8s %8s %8s\n", "", "changes/s", "dll", "calls", "failed", "failed %",
                "wrong", "ms/call");
    for (const int rate : {20, 50}) {
        for (const bool baseline : {false, true}) {
            if (baseline && !baselineEntry) {
                continue;
            }
            const ChurnResult result = churn(baseline ? baselineEntry : locateSidHomeEntry(), rate, expected);
            // The time a call takes, its repeated walks included.
            std::printf("%-8s %-14d %-10s %8d %8d %8.1f %8d %8.1f\n", sizeof(void*) == 4 ? "x86" : "x64", rate,
                        baseline ? "baseline" : "this", result.calls, result.failed,
                        result.calls > 0 ? 100.0 * result.failed / result.calls : 0.0, result.wrong,
                        result.calls > 0 ? 1000.0 * churnSeconds / result.calls : 0.0);
        }
    }
    std::vector<std::wstring> deepFirst(deepKeys.rbegin(), deepKeys.rend());
    deleteKeys(deepFirst);
    deleteKeys(velmor);
    deleteKeys(others);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"--baseline") {
        HMODULE baseline = LoadLibraryW(argv[2]);
        baselineEntry = baseline ? findLocateSidHome(baseline) : nullptr;
        if (!baselineEntry) {
            std::printf("cannot call the baseline DLL %ls\n", argv[2]);
            return 2;
        }
    }
    std::printf("w32LocateSidHome against the registry it runs on (medians of interleaved runs)\n");
    Setting settings[] = {{640, 20, {}}, {6400, 20, {}}, {640, 500, {}}};
    // The settings alternate, twice, so that a drifting machine weighs on all.
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (Setting& setting : settings) {
            measure(setting);
        }
    }
    std::printf("\n%-8s %-9s %-8s %12s %12s %7s %14s\n", "", "subkeys", "matches", "call (us)", "bare (us)", "ratio",
                "baseline ratio");
    for (const Setting& setting : settings) {
        const double call = median(setting.samples.library);
        const double bare = median(setting.samples.bare);
        const std::string baseline =
            baselineEntry ? std::to_string(median(setting.samples.baseline) / bare).substr(0, 5) : "-";
        std::printf("%-8s %-9lu %-8zu %12.1f %12.1f %7.3f %14s\n", sizeof(void*) == 4 ? "x86" : "x64",
                    setting.measuredSubkeys, setting.matches, call * 1e6, bare * 1e6, call / bare, baseline.c_str());
    }
    const double small = median(settings[0].samples.library);
    std::printf("ten times the subkeys: the call takes %.2fx as long (bare loop %.2fx)\n",
                median(settings[1].samples.library) / small,
                median(settings[1].samples.bare) / median(settings[0].samples.bare));
    measureChurn();
    return 0;
}
