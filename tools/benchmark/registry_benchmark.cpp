// Prints what one w32LocateSidHome call costs next to a bare loop making the
// registry calls its answer needs (one walk of the Services key, with an open
// and a query per match), at two sizes of the Services key and with many
// matches. Figures only; no pass or fail.

#include "checking_jni_env.h"
#include "native_entry.h"
#include "stopwatch.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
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

// The registry work of one call and nothing else.
std::size_t bareLoop()
{
    std::size_t found = 0;
    HKEY services = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) != 0) {
        return 0;
    }
    for (DWORD index = 0;; ++index) {
        char name[128];
        DWORD nameLength = sizeof name;
        const LONG status = RegEnumKeyExA(services, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            break;
        }
        if (std::strncmp(name, "VelmorService", 13) != 0 && std::strncmp(name, "VelmorQMXService", 16) != 0) {
            continue;
        }
        char path[200] = "SYSTEM\\CurrentControlSet\\Services\\";
        std::strncat(path, name, nameLength);
        HKEY service = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &service) == ERROR_SUCCESS) {
            BYTE data[128];
            DWORD type = REG_SZ;
            DWORD size = sizeof data;
            if (RegQueryValueExA(service, "ImagePath", nullptr, &type, data, &size) == ERROR_SUCCESS) {
                ++found;
            }
            RegCloseKey(service);
        }
    }
    RegCloseKey(services);
    return found;
}

std::size_t libraryCall()
{
    CheckingJniEnv jni;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    return result ? CheckingJniEnv::strings(result).size() / 2 : 0;
}

template <typename Work> double secondsFor(Work work)
{
    const double start = nowSeconds();
    work();
    return nowSeconds() - start;
}

double median(std::vector<double> samples)
{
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

    if (libraryCall() != setting.matches || bareLoop() != setting.matches) {
        std::printf("setup error: expected %zu matches\n", setting.matches);
    }
    // One run of each in turn, so that both see the same machine; the median
    // keeps the odd slow run of the Wine server out of the figure.
    const int runs = setting.subkeys > 1000 ? 25 : 151;
    for (int run = 0; run < runs; ++run) {
        setting.samples.library.push_back(secondsFor(libraryCall));
        setting.samples.bare.push_back(secondsFor(bareLoop));
    }
    std::printf("  %5lu subkeys, %3zu matching: call %9.1f us, bare loop %9.1f us\n", setting.measuredSubkeys,
                setting.matches, median(setting.samples.library) * 1e6, median(setting.samples.bare) * 1e6);
    deleteKeys(velmor);
    deleteKeys(others);
}

} // namespace

int main()
{
    std::printf("w32LocateSidHome against the registry it runs on (medians of interleaved runs)\n");
    Setting settings[] = {{640, 20, {}}, {6400, 20, {}}, {640, 500, {}}};
    // The settings alternate, twice, so that a drifting machine weighs on all.
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (Setting& setting : settings) {
            measure(setting);
        }
    }
    std::printf("\n%-8s %-9s %-8s %12s %12s %7s\n", "", "subkeys", "matches", "call (us)", "bare (us)", "ratio");
    for (const Setting& setting : settings) {
        const double call = median(setting.samples.library);
        const double bare = median(setting.samples.bare);
        std::printf("%-8s %-9lu %-8zu %12.1f %12.1f %7.3f\n", sizeof(void*) == 4 ? "x86" : "x64",
                    setting.measuredSubkeys, setting.matches, call * 1e6, bare * 1e6, call / bare);
    }
    const double small = median(settings[0].samples.library);
    std::printf("ten times the subkeys: the call takes %.2fx as long (bare loop %.2fx)\n",
                median(settings[1].samples.library) / small,
                median(settings[1].samples.bare) / median(settings[0].samples.bare));
    return 0;
}
