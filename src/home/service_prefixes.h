#pragma once

#include <cstddef>

// Service key names that carry a SID start with one of these, compared with
// case significant. They differ at their seventh character, so no name can
// begin with both. The scan takes them as arguments; the derivation strips them.
inline constexpr char servicePrefix[] = "VelmorService";
inline constexpr char qmxServicePrefix[] = "VelmorQMXService";

// The order of the result: every VelmorService record ahead of every
// VelmorQMXService record.
inline constexpr const char* servicePrefixesInOrder[] = {servicePrefix, qmxServicePrefix};
inline constexpr std::size_t servicePrefixCount = sizeof servicePrefixesInOrder / sizeof servicePrefixesInOrder[0];
