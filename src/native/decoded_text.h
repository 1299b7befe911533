#pragma once

#include <cstddef>
#include <cstdint>

// A record's text decoded from the ANSI code page. Record texts are at most
// 127 bytes, and no byte decodes to more than one UTF-16 unit.
struct DecodedText {
    static constexpr std::size_t capacity = 128;
    std::uint16_t units[capacity];
    std::size_t length;
};

// Decodes a terminated record text; false if it is longer than a record text
// can be or cannot be decoded.
bool decodeRecordText(const char* text, DecodedText& decoded);
