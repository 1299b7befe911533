#pragma once

#include <cstddef>
#include <cstdint>

// Registry text is not trusted to be terminated: the units up to the first
// NUL, never past count.
inline std::size_t unitsBeforeNul(const std::uint16_t* units, std::size_t count)
{
    std::size_t length = 0;
    while (length < count && units[length] != 0) {
        ++length;
    }
    return length;
}
