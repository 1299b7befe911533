#pragma once

// What the Unicode Character Database says of each code point, as far as
// pluvenor-inspect needs it, by ranges (character_classes.cpp, made by
// generate_character_classes.py).

#include <cstddef>

extern const char unicodeVersion[]; // of the data below, as "15.0.0"

enum class Glyph : unsigned char {
    hidden,    // draws nothing, or looks like another: a control, format character, space, separator,
               // private use, unassigned code point, noncharacter, surrogate, default ignorable code point
               // or blank symbol
    narrow,    // one column
    wide,      // two columns: East Asian wide and fullwidth
    combining, // none: a mark drawn on the character before it
    prepended, // one column, joined to the character after it (Grapheme_Cluster_Break=Prepend)
};

struct GlyphRange {
    char32_t first; // up to the next range's first
    Glyph glyph;
};

extern const GlyphRange glyphRanges[];
extern const std::size_t glyphRangeCount;

// Canonical_Combining_Class.
struct CombiningClassRange {
    char32_t first; // up to the next range's first
    unsigned char combiningClass;
};

extern const CombiningClassRange combiningClassRanges[];
extern const std::size_t combiningClassRangeCount;

// UnicodeData.txt's canonical decompositions, one level, by point. Hangul
// syllables are left to their algorithm.
struct Decomposition {
    char32_t point;
    char32_t first;
    char32_t second; // 0 for a singleton
    bool composes;   // NFC composes first and second back into point: not Full_Composition_Exclusion
};

extern const Decomposition decompositions[];
extern const std::size_t decompositionCount;

// The scripts of UTS #39's augmented script sets: Scripts.txt's, then Han
// with Bopomofo, Japanese and Korean.
extern const char* const scriptNames[];
extern const std::size_t scriptCount;

// Set k holds scriptSetMembers[scriptSetStarts[k]] up to [scriptSetStarts[k + 1]];
// set 0, empty here, stands for every script (Common, Inherited and Unknown).
extern const unsigned char scriptSetMembers[];
extern const unsigned short scriptSetStarts[];

struct ScriptSetRange {
    char32_t first; // up to the next range's first
    unsigned short scriptSet;
};

extern const ScriptSetRange scriptSetRanges[];
extern const std::size_t scriptSetRangeCount;

// The range of a table above that holds the code point.
template <class Range> const Range& rangeHolding(const Range* ranges, std::size_t count, char32_t point)
{
    std::size_t low = 0; // ranges[low].first <= point, as ranges[0].first is 0
    std::size_t high = count;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (ranges[middle].first <= point ? low : high) = middle;
    }
    return ranges[low];
}
