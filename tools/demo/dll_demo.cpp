// Installs the sample services of a samples file in the registry of the Wine
// prefix it runs in, loads pluvenor.dll as a JVM would, calls w32LocateSidHome
// and prints each registry input beside what the Java caller would receive;
// then once with a broken service added, and once with the Services key
// unreadable.
//
//   pluvenor_dll_demo.exe SAMPLES.tsv [--inspect INSPECT_EXE]
//
// With --inspect it also runs that pluvenor-inspect.exe (which calls the
// pluvenor.dll beside it) while the samples, the broken one included, are
// installed.

#include "checking_jni_env.h"
#include "inspect_text.h"
#include "loaded_library.h"
#include "native_entry.h"
#include "services_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string kind;
    std::string name;
    std::string imagePath;
};

std::vector<Sample> readSamples(const char* path)
{
    std::vector<Sample> samples;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (line.empty() || line[0] == '#' || second == std::string::npos) {
            continue;
        }
        samples.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return samples;
}

// Column widths in characters, not UTF-8 bytes.
void row(const std::string& name, const std::string& imagePath, const std::string& received)
{
    std::printf("  %s %s -> %s\n", padded(name, 23).c_str(), padded(imagePath, 42).c_str(), received.c_str());
}

void runInspect(const std::string& inspectPath)
{
    std::wstring commandLine = L"\"" + std::wstring(inspectPath.begin(), inspectPath.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    (void)std::fflush(stdout);
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) !=
        FALSE) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

std::string raised()
{
    CheckingJniEnv jni;
    if (locateSidHomeEntry()(jni.env(), nullptr) || !jni.pendingException()) {
        return "(no exception)";
    }
    std::string className = jni.pendingException()->className;
    return className.substr(className.rfind('/') + 1) + " " + jni.pendingException()->message;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: pluvenor_dll_demo.exe SAMPLES.tsv [--inspect INSPECT_EXE]\n");
        return 2;
    }
    const std::string inspect = argc > 3 && std::string(argv[2]) == "--inspect" ? argv[3] : "";
    const std::vector<Sample> samples = readSamples(argv[1]);
    // The samples file is UTF-8; the keys hold it as UTF-16, as the DLL reads it.
    ServicesFixture registry;
    std::vector<Sample> installed;
    for (const Sample& sample : samples) {
        if (sample.kind == "sample") {
            registry.addService(sample.name, sample.imagePath);
            installed.push_back(sample);
        }
    }

    CheckingJniEnv jni;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    if (!result) {
        std::printf("w32LocateSidHome raised %s\n", jni.pendingException()->message.c_str());
        return 1;
    }
    const std::vector<std::string> pairs = CheckingJniEnv::strings(result);
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        for (auto sample = installed.begin(); sample != installed.end(); ++sample) {
            if (sample->name == "VelmorService" + pairs[i] || sample->name == "VelmorQMXService" + pairs[i]) {
                row(sample->name, sample->imagePath, pairs[i] + "  " + pairs[i + 1]);
                installed.erase(sample);
                break;
            }
        }
    }
    for (const Sample& sample : installed) {
        row(sample.name, sample.imagePath, "(not reported)");
    }

    for (const Sample& sample : samples) {
        if (sample.kind == "broken") {
            registry.addService(sample.name, sample.imagePath);
            row("+ " + sample.name, sample.imagePath, raised());
        }
    }
    registry.failServicesOpen();
    row("Services key unreadable", "", raised());
    if (!inspect.empty()) {
        std::printf("\n%s, on the same services:\n", inspect.c_str());
        registry.restoreServicesOpen();
        runInspect(inspect);
    }
    return jni.violations().empty() ? 0 : 1;
}
