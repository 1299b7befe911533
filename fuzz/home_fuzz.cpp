// SID and home derivation on arbitrary UTF-16 text (the input's bytes in
// pairs, little-endian), well past the registry's limits, checked against
// plain models.

#include "home/home_derivation.h"
#include "text_models.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const auto* units = reinterpret_cast<const Utf16Unit*>(text.data());

    HomeText home{};
    const bool found = homeFromImagePath(units, text.size(), home);
    const std::optional<std::u16string> expectedHome = modelHome(text);
    if (found != expectedHome.has_value()) {
        std::abort();
    }
    if (found && (home.length > homeCapacity ||
                  std::u16string(reinterpret_cast<const char16_t*>(home.text), home.length) != *expectedHome)) {
        std::abort();
    }

    const SidText sid = sidFromServiceName(units, text.size());
    if (sid.length > sidCapacity ||
        std::u16string(reinterpret_cast<const char16_t*>(sid.text), sid.length) != modelSid(text)) {
        std::abort();
    }
    return 0;
}
