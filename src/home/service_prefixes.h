#pragma once

#include <cstddef>
#include <cstdint>

// Service key names that carry a SID start with one of these, compared with
// case significant. They differ at their seventh character, so no name can
// begin with both. The scan takes them as arguments; the derivation strips them.
inline constexpr char servicePrefix[] = "VelmorService";
inline constexpr char qmxServicePrefix[] = "VelmorQMXService";

// The order of the result: every VelmorService record ahead of every
// VelmorQMXService record.
inline constexpr const char* servicePrefixesInOrder[] = {servicePrefix, qmxServicePrefix};
inline constexpr std::size_t servicePrefixCount = sizeof servicePrefixesInOrder / sizeof servicePrefixesInOrder[0];

enum class PrefixCase {
    significant, // how names carry a prefix
    asciiIgnored // for telling a support engineer of a name in the wrong case
};

// Whether the UTF-16 text begins with the ASCII prefix of prefixLength
// characters, unit for unit: the one rule by which a name carries a prefix,
// for the scan that sorts names, the derivation that strips the prefix and
// the tools that explain them.
inline bool startsWithPrefix(const std::uint16_t* text, std::size_t length, const char* prefix,
                             std::size_t prefixLength, PrefixCase rule = PrefixCase::significant)
{
    const auto folded = [rule](std::uint16_t unit) {
        return rule == PrefixCase::asciiIgnored && unit >= 'A' && unit <= 'Z' ? static_cast<std::uint16_t>(unit + 32)
                                                                              : unit;
    };
    if (length < prefixLength) {
        return false;
    }
    for (std::size_t i = 0; i < prefixLength; ++i) {
        if (folded(text[i]) != folded(static_cast<std::uint16_t>(static_cast<unsigned char>(prefix[i])))) {
            return false;
        }
    }
    return true;
}
