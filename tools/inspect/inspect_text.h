#pragma once

// Text as pluvenor-inspect shows it: UTF-8 inside, aligned by what a console
// draws, each key's text in a form that no other text shares.

#include <cstdint>
#include <string>
#include <string_view>

// The key's own UTF-16 as std::u16string, from the wide API's text.
std::u16string text16(const std::wstring& text);

std::string utf8(const std::wstring& text);
std::wstring wideOf(const std::string& utf8Text);

// The text as every row and line prints it, in UTF-8: letters, digits, marks,
// punctuation and symbols as themselves, and the plain space between them;
// as ⟨U+200B⟩ every other code point, what draws nothing whatever its
// category (default ignorable code points, blank symbols), a lone surrogate,
// a mark with nothing before it to sit on, a space at either end, the
// notation's own opening mark, and what NFC would change (so e and U+0301
// print as e⟨U+0301⟩, not as é); the empty text as ⟨empty⟩. Two texts
// never print alike.
std::string printable(std::u16string_view text);

// A key's name as printable() shows it, a mark right after its prefix
// (VelmorService, VelmorQMXService, in any case) by number, as it would sit
// on the prefix's last letter; a name that mixes scripts (UTS #39) followed
// by its script runs, as " ⟨mixed scripts: Latin 13, Cyrillic 2⟩".
std::string printableName(std::u16string_view name);

// Columns a console gives the printed text: East Asian wide and fullwidth
// characters take two, combining marks none.
std::size_t displayWidth(const std::string& utf8Text);
// Left-aligned in a column of that many display columns.
std::string padded(const std::string& utf8Text, std::size_t width);

// A JSON string that holds exactly these UTF-16 units: what draws nothing, a
// lone surrogate and what NFC would change as \uXXXX, so that the raw JSON
// shows two texts apart too.
std::string jsonString(std::u16string_view text);
// A JSON string of the tool's own valid UTF-8.
std::string jsonString(const std::string& utf8Text);

// REG_SZ, REG_DWORD, ...; 0x4242 for a number Windows gives no name.
std::string registryTypeName(std::uint32_t type);

// The system's text for an error code, in the system's language, with %1
// (where the text has it) replaced by insert.
std::string systemMessage(std::int32_t code, const std::string& insert = "the file");
