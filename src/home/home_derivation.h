#pragma once

#include <cstddef>
#include <cstdint>

// SID and home are derived from the registry's own text: UTF-16 code units,
// of any length.
using Utf16Unit = std::uint16_t;

// A part of the service name: it points into the name it came from.
struct SidText {
    const Utf16Unit* text;
    std::size_t length;
};

// The service name without its prefix, case kept. A name that carries neither
// prefix is taken whole.
SidText sidFromServiceName(const Utf16Unit* serviceName, std::size_t length);

// The directory above the last \BIN\ of the image path (letters matched in any
// case), with only a-z upper-cased and without a trailing backslash, written
// to home, which must hold length units (a home is never longer than its
// path); homeLength is its length. Returns false when the path holds no \BIN\.
bool homeFromImagePath(const Utf16Unit* imagePath, std::size_t length, Utf16Unit* home, std::size_t& homeLength);
