#pragma once

// How a console draws each code point, by ranges from the Unicode data
// (character_classes.cpp, made by generate_character_classes.py).

#include <cstddef>

enum class Glyph : unsigned char {
    hidden,    // draws nothing, or looks like another: a control, format character, space, separator,
               // private use, unassigned code point, noncharacter, surrogate, or an invisible letter
    narrow,    // one column
    wide,      // two columns: East Asian wide and fullwidth
    combining, // none: a mark drawn on the character before it
};

struct GlyphRange {
    char32_t first; // up to the next range's first
    Glyph glyph;
};

extern const GlyphRange glyphRanges[];
extern const std::size_t glyphRangeCount;
