#pragma once

#include <string>

// UTF-8 as UTF-16, as MultiByteToWideChar(CP_UTF8) gives it (the stand-in's
// off Windows): fixtures write names and text values in the registry's own
// form.
std::u16string utf16FromUtf8(const std::string& text);

// The UTF-16LE bytes of the text, as a text value stores it.
std::string utf16Bytes(const std::u16string& text);
