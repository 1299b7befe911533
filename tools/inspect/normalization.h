#pragma once

// Unicode Normalization Form C (UAX #15), from the tables of character_classes.h.

#include <string>
#include <string_view>

unsigned combiningClass(char32_t point);

// Whether NFC leaves what lies before the code point alone, whatever
// follows: a starter that composes with nothing before it (NFC_QC=Yes,
// combining class 0). Between two such points NFC works alone.
bool startsNormalizationSegment(char32_t point);

// Whether the code point has a canonical decomposition (a Hangul syllable has).
bool decomposes(char32_t point);

std::u32string toNfc(std::u32string_view text);
