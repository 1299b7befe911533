// pluvenor-inspect run on a registry that holds one Velmor service for each
// reason it knows, its --json output checked decision by decision, and its
// "what Java gets" held against what this test host gets from the DLL.

#include "checking_jni_env.h"
#include "loaded_library.h"
#include "native_entry.h"
#include "services_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    DWORD exitCode = 0;
    std::string output;
};

ToolRun runInspect(const std::wstring& arguments)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + besideThisProgram(L"pluvenor-inspect.exe") + L"\" " + arguments;
    ToolRun run;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) ==
        FALSE) {
        ADD_FAILURE() << "cannot start pluvenor-inspect.exe: " << GetLastError();
        return run;
    }
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) != FALSE && read > 0) {
        run.output.append(buffer, read);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);
    return run;
}

// The line of the --json output that describes the named subkey.
std::string subkeyLine(const std::string& json, const std::string& name)
{
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("{\"name\": \"" + name + "\",") != std::string::npos) {
            return line;
        }
    }
    return "(no line for " + name + ")";
}

std::string jsonStrings(const std::vector<std::string>& strings)
{
    std::string out = "\"strings\": [";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::string escaped;
        for (const char c : strings[i]) {
            escaped += c == '\\' || c == '"' ? std::string{'\\', c} : std::string{c};
        }
        out += (i != 0 ? ", \"" : "\"") + escaped + "\"";
    }
    return out + "]";
}

TEST(Inspect, ExplainsEveryDecisionAndShowsWhatJavaGets)
{
    using namespace std::string_literals;
    const std::string longName = "VelmorService" + std::string(120, 'L');
    ServicesFixture registry;
    registry.addService("VelmorServiceGood", "c:\\good\\bin\\g.exe");
    registry.addService("VelmorQMXServiceQueue", "e:\\queue\\bin\\q.exe");
    registry.addService("VelmorServiceBinary", REG_BINARY, "c:\\binary\\bin\\b.exe");
    registry.addService("velmorserviceLower", "c:\\lower\\bin\\l.exe");
    registry.addService(longName, "c:\\long\\bin\\l.exe");
    registry.addKey("VelmorServiceNoPath");
    registry.addService("VelmorServiceLongPath", "c:\\" + std::string(200, 'p') + "\\bin\\x.exe");
    registry.addServiceWithNulInName("VelmorServiceHidden\0X"s, "c:\\hidden\\bin\\h.exe");

    // What the tool says Java gets is what a JVM-like host gets.
    CheckingJniEnv jni;
    jobjectArray array = locateSidHomeEntry()(jni.env(), nullptr);
    ASSERT_NE(nullptr, array);
    const ToolRun good = runInspect(L"--json");
    EXPECT_EQ(0u, good.exitCode) << good.output;
    EXPECT_NE(std::string::npos, good.output.find(jsonStrings(CheckingJniEnv::strings(array)))) << good.output;

    registry.addService("VelmorServiceNoBin", "c:\\nobin\\x.exe");
    CheckingJniEnv failing;
    EXPECT_EQ(nullptr, locateSidHomeEntry()(failing.env(), nullptr));
    ASSERT_NE(nullptr, failing.pendingException());
    const ToolRun run = runInspect(L"--json");
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("\"kind\": \"exception\", \"class\": \"" + failing.pendingException()->className +
                              "\", \"message\": \"" + failing.pendingException()->message + "\""))
        << run.output;

    const std::pair<std::string, std::string> decisions[] = {
        {"VelmorServiceGood", "\"decision\": \"reported\", \"group\": \"VelmorService\""},
        {"VelmorQMXServiceQueue", "\"decision\": \"reported\", \"group\": \"VelmorQMXService\""},
        {"VelmorServiceBinary", "\"unexpectedType\": true"},
        {"velmorserviceLower", "\"decision\": \"prefixCase\""},
        {longName, "\"decision\": \"nameTooLong\""},
        {"VelmorServiceNoPath", "\"decision\": \"imagePathMissing\", \"group\": \"VelmorService\", \"status\": 2"},
        {"VelmorServiceLongPath", "\"decision\": \"imagePathTooLong\""},
        {"VelmorServiceHidden\\\\0X", "\"decision\": \"nameHasNul\""},
        {"VelmorServiceNoBin", "\"decision\": \"noBin\""},
    };
    for (const auto& [name, expected] : decisions) {
        EXPECT_NE(std::string::npos, subkeyLine(run.output, name).find(expected))
            << name << ": " << subkeyLine(run.output, name);
    }
    EXPECT_NE(std::string::npos, run.output.find("\"ansiCodePage\": " + std::to_string(GetACP())));
    EXPECT_NE(std::string::npos, run.output.find("\"processBits\": " + std::to_string(sizeof(void*) * 8)));
    EXPECT_NE(std::string::npos, run.output.find("\"version\": \"" PLUVENOR_VERSION "\""));
}

TEST(Inspect, SaysSoWhenTheDllIsMissing)
{
    const ToolRun run = runInspect(L"--dll C:\\no\\such\\pluvenor.dll");
    EXPECT_EQ(2u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("no DLL at")) << run.output;
}

} // namespace
