#pragma once

#include "platform/registry_api.h"

#include <cstdint>

// The registry types whose data Windows stores as UTF-16 text. The fixtures
// and the fuzz model keep their own list rather than the library's, so that a
// type the library mistakes for bytes (or for text) is stored as Windows
// would store it and the library's answer shows the mistake.
inline bool storedAsUtf16(std::uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}
