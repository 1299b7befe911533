#pragma once

#include <cstdint>

// Seeds the stack protector's canary for this module. Called once, while the
// DLL attaches, before any function that checks the canary can return; it
// loads nothing and takes no lock, which is why it does not come from
// CryptGenRandom the way libssp's does.
#if defined(__GNUC__)
#define PLUVENOR_NO_STACK_PROTECTOR __attribute__((no_stack_protector))
void seedStackGuard(std::uintptr_t moduleAddress);
// Ends the process at once: a check found memory overrun.
extern "C" [[noreturn]] void __chk_fail(); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#else
// MSVC's runtime seeds its /GS cookie itself, before DllMain runs.
#define PLUVENOR_NO_STACK_PROTECTOR
inline void seedStackGuard(std::uintptr_t /*moduleAddress*/) {}
#endif
