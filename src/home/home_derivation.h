#pragma once

#include <cstddef>
#include <cstdint>

// SID and home are derived from decoded text: UTF-16 code units, so that no
// half of a two-byte character is ever taken for a letter or a backslash.
using Utf16Unit = std::uint16_t;

// Registry texts are at most 127 bytes, and no code page gives more units
// than bytes: a SID is at most 114 units (127 less the shorter prefix) and a
// home at most 122 (127 less "\BIN\"). The home buffer is 256 all the same,
// so that the derivation takes any path of up to 256 units, not only one the
// scan read, and a caller with a longer text is told so (false) rather than
// overrun.
inline constexpr std::size_t sidCapacity = 128;
inline constexpr std::size_t homeCapacity = 256;

struct SidText {
    Utf16Unit text[sidCapacity];
    std::size_t length;
};

struct HomeText {
    Utf16Unit text[homeCapacity];
    std::size_t length;
};

// The service name without its prefix, case kept. A name that carries neither
// prefix is taken whole. At most sidCapacity units of the SID part are kept.
SidText sidFromServiceName(const Utf16Unit* serviceName, std::size_t length);

// The directory above the last \BIN\ of the image path (letters matched in any
// case), with a-z upper-cased and without a trailing backslash. Returns false
// when the path holds no \BIN\, or is too long for the home buffer.
bool homeFromImagePath(const Utf16Unit* imagePath, std::size_t length, HomeText& home);
