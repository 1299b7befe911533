#include "platform/name_case.h"

#include "platform/nls_api.h"

#include <climits>

bool upperCaseAsRegistry(const std::uint16_t* text, std::size_t length, std::uint16_t* out)
{
    if (length == 0) {
        return true;
    }
    if (length > INT_MAX) {
        return false;
    }
    // Without LCMAP_LINGUISTIC_CASING the mapping is the system's case table,
    // the one key names are compared with; the invariant locale keeps any
    // language's rules (Turkish i) out.
    const int units = static_cast<int>(length);
    return LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const WCHAR*>(text), units,
                        reinterpret_cast<WCHAR*>(out), units) == units;
}
