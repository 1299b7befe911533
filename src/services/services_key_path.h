#pragma once

#include "services/wide_literal.h"

#include <cstddef>

// The Services key, below HKEY_LOCAL_MACHINE; a service's key is this, a
// backslash and its name.
inline constexpr auto servicesKeyPath = wideLiteral("SYSTEM\\CurrentControlSet\\Services");
inline constexpr std::size_t servicesPathLength = sizeof servicesKeyPath.text / sizeof servicesKeyPath.text[0] - 1;
