/*
 * Measures a record text by its terminator, then converts just those bytes to UTF-16 units.
 */
#include "native/decoded_text.h"

#include "platform/ansi_text.h"

#include <cstring>

bool decodeRecordText(const char* text, DecodedText& decoded)
{
    // A terminator at index 127 passes; 128 bytes without one fail.
    const void* terminator = std::memchr(text, '\0', DecodedText::capacity);
    if (!terminator) {
        return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(terminator) - text);
    const int units = ansiToUtf16(text, length, decoded.units, DecodedText::capacity);
    if (units < 0) {
        return false;
    }
    // Set only on success: after false, length keeps its old value.
    decoded.length = static_cast<std::size_t>(units);
    return true;
}
