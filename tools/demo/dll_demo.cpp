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
// installed. Exits 1 when anything of it did not show what it should: no
// samples read, a call that raised or did not raise as it should, an inspect
// run that did not start or did not answer.

#include "checking_jni_env.h"
#include "inspect_text.h"
#include "loaded_library.h"
#include "native_entry.h"
#include "services_fixture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::string kind;
    std::string name;
    std::string imagePath;
};

// False when the file cannot be read.
bool readSamples(const std::wstring& path, std::vector<Sample>& samples)
{
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        return false;
    }
    std::string content;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        content.append(block, got);
    }
    const bool complete = std::ferror(file) == 0;
    (void)std::fclose(file);
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end;
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (line.empty() || line[0] == '#' || second == std::string::npos) {
            continue;
        }
        samples.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return complete;
}

// Column widths in characters, not UTF-8 bytes.
void row(const std::string& name, const std::string& imagePath, const std::string& received)
{
    std::printf("  %s %s -> %s\n", padded(name, 23).c_str(), padded(imagePath, 42).c_str(), received.c_str());
}

// The tool's exit code, or -1 when it did not start.
long runInspect(const std::wstring& inspectPath)
{
    std::wstring commandLine = L"\"" + inspectPath + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    (void)std::fflush(stdout);
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) ==
        FALSE) {
        const DWORD error = GetLastError();
        std::printf("FAILED: it did not start: %s\n", systemMessage(static_cast<std::int32_t>(error)).c_str());
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &exitCode) != FALSE;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return known ? static_cast<long>(exitCode) : -1;
}

const char* const noException = "(no exception)";

std::string raised()
{
    CheckingJniEnv jni;
    if (locateSidHomeEntry()(jni.env(), nullptr) || !jni.pendingException()) {
        return noException;
    }
    std::string className = jni.pendingException()->className;
    return className.substr(className.rfind('/') + 1) + " " + jni.pendingException()->message;
}

} // namespace

// Wide arguments: the checkout, and so every path given, may be anywhere.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: pluvenor_dll_demo.exe SAMPLES.tsv [--inspect INSPECT_EXE]\n");
        return 2;
    }
    const std::wstring inspect = argc > 3 && std::wstring(argv[2]) == L"--inspect" ? argv[3] : L"";
    std::vector<Sample> samples;
    if (!readSamples(argv[1], samples)) {
        std::printf("FAILED: cannot read the samples file %s\n", utf8(argv[1]).c_str());
        return 1;
    }
    // The samples file is UTF-8; the keys hold it as UTF-16, as the DLL reads it.
    ServicesFixture registry;
    std::vector<Sample> installed;
    for (const Sample& sample : samples) {
        if (sample.kind == "sample") {
            registry.addService(sample.name, sample.imagePath);
            installed.push_back(sample);
        }
    }
    if (installed.empty()) {
        std::printf("FAILED: no sample service in %s\n", utf8(argv[1]).c_str());
        return 1;
    }

    CheckingJniEnv jni;
    jobjectArray result = locateSidHomeEntry()(jni.env(), nullptr);
    if (!result) {
        std::printf("FAILED: w32LocateSidHome raised %s\n", jni.pendingException()->message.c_str());
        return 1;
    }
    bool failed = false;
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

    bool anyBroken = false;
    for (const Sample& sample : samples) {
        if (sample.kind == "broken") {
            registry.addService(sample.name, sample.imagePath);
            const std::string received = raised();
            row("+ " + sample.name, sample.imagePath, received);
            failed = failed || received == noException;
            anyBroken = true;
        }
    }
    registry.failServicesOpen();
    const std::string unreadable = raised();
    row("Services key unreadable", "", unreadable);
    failed = failed || unreadable == noException;
    if (!inspect.empty()) {
        std::printf("\n%s, on the same services:\n", utf8(inspect).c_str());
        registry.restoreServicesOpen();
        // 1: the DLL raised, as it should for the broken service.
        const long expected = anyBroken ? 1 : 0;
        const long exitCode = runInspect(inspect);
        if (exitCode >= 0 && exitCode != expected) {
            std::printf("FAILED: it exited with %ld, not %ld\n", exitCode, expected);
        }
        failed = failed || exitCode != expected;
    }
    return failed || !jni.violations().empty() ? 1 : 0;
}
