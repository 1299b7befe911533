#pragma once

#include <cstddef>

// Registry texts are at most 127 bytes; these buffers hold any SID or home
// derived from such a text, with room to spare for the home.
inline constexpr std::size_t sidCapacity = 128;
inline constexpr std::size_t homeCapacity = 256;

struct SidText {
    char text[sidCapacity];
    std::size_t length;
};

struct HomeText {
    char text[homeCapacity];
    std::size_t length;
};

// The service name without its prefix, case kept. A name that carries neither
// prefix is taken whole. Reads at most sidCapacity - 1 bytes of the SID part.
SidText sidFromServiceName(const char* serviceName);

// The directory above the last \BIN\ of the image path (letters matched in any
// case), in upper case and without a trailing backslash. Returns false when the
// path holds no \BIN\, or is too long for the work buffer.
bool homeFromImagePath(const char* imagePath, HomeText& home);
