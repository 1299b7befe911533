#include "native/stack_guard.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The canary and the failure handlers that GCC's -fstack-protector code and
// _FORTIFY_SOURCE checks refer to. Defining them here keeps libssp out of the
// DLL, and with it the constructor that loads rsaenh, crypt32 and user32 into
// the process under the loader lock.

extern "C" {
// Used until seedStackGuard runs; any value but zero and the seeded ones.
std::uintptr_t __stack_chk_guard =
    static_cast<std::uintptr_t>(0x2B992DDFA232ULL); // NOLINT(bugprone-reserved-identifier)
[[noreturn]] void __stack_chk_fail();               // NOLINT(bugprone-reserved-identifier)
}

namespace {

// The frame is damaged: end the process at once, as MSVC's /GS does, without
// unwinding through it or running anything it could have steered.
[[noreturn]] void failFast()
{
#if defined(__aarch64__)
    // The ARM64 form: the code in x0, then the fast-fail break.
    __asm__ volatile("mov x0, %0\n\tbrk #0xf003"
                     :
                     : "r"(static_cast<std::uint64_t>(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE))
                     : "x0", "memory");
#else
    __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
#endif
    __builtin_unreachable();
}

std::uintptr_t mixed(std::uintptr_t value, std::uint64_t part)
{
    value ^= static_cast<std::uintptr_t>(part);
    if (sizeof(std::uintptr_t) < sizeof(std::uint64_t)) {
        value ^= static_cast<std::uintptr_t>(part >> 32);
    }
    // A multiply and rotate, so that low bits that move little (ids, ticks)
    // reach every bit of the canary.
    value *= static_cast<std::uintptr_t>(0x9E3779B97F4A7C15ULL);
    constexpr unsigned bits = sizeof(std::uintptr_t) * 8;
    return (value << 13) | (value >> (bits - 13));
}

} // namespace

void __stack_chk_fail()
{
    failFast();
}

void __chk_fail()
{
    failFast();
}

// The sources MSVC's C runtime seeds its /GS cookie from: the time, the
// process and thread ids, the performance counter, and addresses that ASLR
// moves. None of them loads a module or waits.
PLUVENOR_NO_STACK_PROTECTOR void seedStackGuard(std::uintptr_t moduleAddress)
{
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const int onTheStack = 0;

    std::uintptr_t guard = __stack_chk_guard;
    guard = mixed(guard, (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    guard = mixed(guard, GetCurrentProcessId());
    guard = mixed(guard, GetCurrentThreadId());
    guard = mixed(guard, static_cast<std::uint64_t>(counter.QuadPart));
    guard = mixed(guard, moduleAddress);
    guard = mixed(guard, reinterpret_cast<std::uintptr_t>(&onTheStack));
    if (guard == 0) {
        guard = static_cast<std::uintptr_t>(0x2B992DDFA232ULL);
    }
    __stack_chk_guard = guard;
}
