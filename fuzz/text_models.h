#pragma once

// Plain restatements of what SID and home are, for checking the real thing.
// Both work on decoded text, UTF-16 units.

#include <optional>
#include <string>

inline std::u16string asciiUpper(std::u16string text)
{
    for (char16_t& unit : text) {
        if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - u'a' + u'A');
        }
    }
    return text;
}

// Everything before the last \BIN\ (any case), with a-z upper-cased.
inline std::optional<std::u16string> modelHome(const std::u16string& imagePath)
{
    const std::u16string upper = asciiUpper(imagePath);
    const std::size_t bin = upper.rfind(u"\\BIN\\");
    if (bin == std::u16string::npos) {
        return std::nullopt;
    }
    return upper.substr(0, bin);
}

// The name after its prefix.
inline std::u16string modelSid(const std::u16string& serviceName)
{
    std::u16string sid = serviceName;
    for (const std::u16string prefix : {u"VelmorService", u"VelmorQMXService"}) {
        if (serviceName.compare(0, prefix.size(), prefix) == 0) {
            sid = serviceName.substr(prefix.size());
            break;
        }
    }
    return sid;
}
