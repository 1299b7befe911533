#pragma once

#include <cstdint>

// The registry types whose data is text: the single-byte functions convert
// them to the ANSI code page, and terminate them where they can.
inline bool isRegistryStringType(std::uint32_t type)
{
    return type == 1 /* REG_SZ */ || type == 2 /* REG_EXPAND_SZ */ || type == 7 /* REG_MULTI_SZ */;
}
