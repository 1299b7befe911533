#pragma once

#include <cstddef>
#include <cstdint>

// Upper-cases decoded text as the registry does when it compares key names:
// with the system's own case table, not a language's rules, one unit for one.
// Returns false when the system cannot map it.
bool upperCaseAsRegistry(const std::uint16_t* text, std::size_t length, std::uint16_t* out);
