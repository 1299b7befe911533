#pragma once

// Plain restatements of what SID and home are, for checking the real thing.

#include <optional>
#include <string>

inline std::string asciiUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Everything before the last \BIN\ (any case), upper-cased. Paths too long
// for the 256-byte work buffer have no home.
inline std::optional<std::string> modelHome(const std::string& imagePath)
{
    if (imagePath.size() >= 256) {
        return std::nullopt;
    }
    const std::string upper = asciiUpper(imagePath);
    const std::size_t bin = upper.rfind("\\BIN\\");
    if (bin == std::string::npos) {
        return std::nullopt;
    }
    return upper.substr(0, bin);
}

// The name after its prefix, at most 127 bytes.
inline std::string modelSid(const std::string& serviceName)
{
    std::string sid = serviceName;
    for (const std::string prefix : {"VelmorService", "VelmorQMXService"}) {
        if (serviceName.compare(0, prefix.size(), prefix) == 0) {
            sid = serviceName.substr(prefix.size());
            break;
        }
    }
    return sid.substr(0, 127);
}
