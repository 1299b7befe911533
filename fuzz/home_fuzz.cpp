// SID and home derivation on arbitrary bytes, well past the registry's
// 127-character limit, checked against plain models.

#include "home/home_derivation.h"
#include "text_models.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The functions see a terminated text: the input up to its first zero.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    HomeText home{};
    const bool found = homeFromImagePath(text.c_str(), home);
    const std::optional<std::string> expectedHome = modelHome(text);
    if (found != expectedHome.has_value()) {
        std::abort();
    }
    if (found && (home.length >= homeCapacity || std::string(home.text, home.length) != *expectedHome ||
                  home.text[home.length] != '\0')) {
        std::abort();
    }

    const SidText sid = sidFromServiceName(text.c_str());
    if (sid.length >= sidCapacity || sid.text[sid.length] != '\0' ||
        std::string(sid.text, sid.length) != modelSid(text)) {
        std::abort();
    }
    return 0;
}
