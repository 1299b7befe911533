// SID and home derivation on arbitrary UTF-16 text (the input's bytes in
// pairs, little-endian), of any length, checked against plain models.

#include "home/home_derivation.h"
#include "text_models.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const auto* units = reinterpret_cast<const Utf16Unit*>(text.data());

    // Exactly as long as the path, so that a write past it is caught.
    std::vector<Utf16Unit> home(text.size());
    std::size_t homeLength = 0;
    const bool found = homeFromImagePath(units, text.size(), home.data(), homeLength);
    const std::optional<std::u16string> expectedHome = modelHome(text);
    if (found != expectedHome.has_value()) {
        std::abort();
    }
    if (found && (homeLength > text.size() ||
                  std::u16string(reinterpret_cast<const char16_t*>(home.data()), homeLength) != *expectedHome)) {
        std::abort();
    }

    const SidText sid = sidFromServiceName(units, text.size());
    if (sid.text < units || sid.text + sid.length > units + text.size() ||
        std::u16string(reinterpret_cast<const char16_t*>(sid.text), sid.length) != modelSid(text)) {
        std::abort();
    }
    return 0;
}
