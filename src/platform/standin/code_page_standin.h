#pragma once

// Inside the stand-in only.

// Back to Windows-1252, for standinReset.
void resetStandinCodePage();

// Whether the byte opens a two-byte character in the current ANSI code page:
// the byte after it belongs to the same character, even a backslash or a letter.
bool isStandinLeadByte(unsigned char byte);
