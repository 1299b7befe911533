#pragma once

#include <cstdint>

// The registry types whose data is text: the wide functions return it as the
// key's own UTF-16, as stored (terminated or not). Any other type is bytes.
inline bool isRegistryStringType(std::uint32_t type)
{
    return type == 1 /* REG_SZ */ || type == 2 /* REG_EXPAND_SZ */ || type == 7 /* REG_MULTI_SZ */;
}
