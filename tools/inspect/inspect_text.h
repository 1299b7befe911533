#pragma once

// Text as pluvenor-inspect shows it: UTF-8 inside, aligned by what a console
// draws, with nothing in a value that could break a row.

#include <cstdint>
#include <string>

std::string utf8(const std::wstring& text);
std::wstring wideOf(const std::string& utf8Text);

// Columns a console gives the text: East Asian wide and fullwidth characters
// take two, combining marks none.
std::size_t displayWidth(const std::string& utf8Text);
// Left-aligned in a column of that many display columns.
std::string padded(const std::string& utf8Text, std::size_t width);

// Control characters escaped (\t, \n, \x01), nothing else changed.
std::string escaped(const std::string& utf8Text);

// A value as a table shows it: control characters escaped (\t, \n, \x01),
// "" when empty, and in quotes when it starts or ends with a space.
std::string shown(const std::string& utf8Text);

std::string jsonString(const std::string& utf8Text);

// REG_SZ, REG_DWORD, ...; "type N" for a number Windows gives no name.
std::string registryTypeName(std::uint32_t type);

// The system's text for an error code, in the system's language, with %1
// (where the text has it) replaced by insert.
std::string systemMessage(std::int32_t code, const std::string& insert = "the file");
