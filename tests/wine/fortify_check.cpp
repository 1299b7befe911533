// The checked copy that _FORTIFY_SOURCE makes of the library's memcpy ends
// the process at once when the copy would overrun its destination, with the
// status /GS failures give, and copies when it fits. Run without arguments,
// it starts itself for each case and checks how that process ended.

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void* __memcpy_chk(void* destination, const void* source, std::size_t length, // NOLINT
                              std::size_t destinationSize);

namespace {

// Copies length bytes into an 8-byte destination; returns 0 only if the
// copy returned with the bytes in place.
int copyInto8(std::size_t length)
{
    const char source[16] = "0123456789abcde";
    // Room behind the destination, so that an unchecked copy overruns into
    // it and returns rather than trips a stack canary.
    struct {
        char destination[8];
        char behind[8];
    } frame{};
    volatile std::size_t asked = length; // unknown to the compiler, as the library's lengths are
    __memcpy_chk(frame.destination, source, asked, sizeof frame.destination);
    std::printf("the copy of %u bytes returned\n", static_cast<unsigned>(length));
    return std::memcmp(frame.destination, source, sizeof frame.destination) == 0 ? 0 : 3;
}

// Runs this program with the argument; its exit code.
DWORD runSelf(const char* argument)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" " + argument;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return ~DWORD{0};
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        return copyInto8(static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10)));
    }
    struct Case {
        const char* length;
        DWORD exitCode;
    };
    const Case cases[] = {{"8", 0}, {"9", STATUS_STACK_BUFFER_OVERRUN}};
    int failures = 0;
    for (const Case& c : cases) {
        const DWORD code = runSelf(c.length);
        const bool right = code == c.exitCode;
        std::printf("%s: a copy of %s bytes into 8 ended with 0x%08lx, expected 0x%08lx\n", right ? "ok" : "FAIL",
                    c.length, static_cast<unsigned long>(code), static_cast<unsigned long>(c.exitCode));
        failures += right ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
