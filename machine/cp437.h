#pragma once
// The glyphs of the PC's character set (code page 437) as Unicode code points, both ways.

#include <cstdint>

// The Unicode code point of the glyph the PC shows for byte c; 0 shows as a blank and 1-31
// and 127 as their picture glyphs (27 is the left arrow).
char32_t Cp437ToUnicode(uint8_t c);

// The byte 128-255 whose glyph is u; 0 when u is not one of them. Characters below 128 are
// left to the caller: they are ASCII or the control keys.
uint8_t UnicodeToCp437High(char32_t u);
