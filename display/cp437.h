#pragma once
// The glyphs of the PC's character set (code page 437) as Unicode code points, both ways.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The Unicode code point of the glyph the PC shows for byte c; 0 shows as a blank and 1-31
// and 127 as their picture glyphs (27 is the left arrow).
char32_t Cp437ToUnicode(uint8_t c);

// The byte 128-255 whose glyph is u; 0 when u is not one of them. Characters below 128 are
// left to the caller: they are ASCII or the control keys.
uint8_t UnicodeToCp437High(char32_t u);

// The length of the valid UTF-8 character at text[i] (1 to 4, ASCII included), its code point
// in u; 0 when the bytes there are no valid UTF-8 (overlong forms, surrogates and code points
// above U+10FFFF included).
size_t Utf8CharAt(std::string_view text, size_t i, char32_t& u);

// The length of the printable character at text[i]: valid UTF-8 that is neither a C0 control
// byte, DEL nor a C1 character (U+0080 to U+009F); 0 when the byte there is none, so that a
// message to a terminal shows it escaped.
size_t PrintableCharLength(std::string_view text, size_t i);
