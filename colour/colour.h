#pragma once
// Colour-coded output: backtick colour codes turned into ANSI strings, the two write
// operations every screen uses, the tick delay and the animated "<MORE>" pause.

#include <cstdint>

#include "base/str255.h"
#include "machine/console.h"

// The ANSI string of a colour number 0-31; empty above 31.
Str255 ColourAnsi(uint8_t colour);
// The text with every colour code replaced by its ANSI string, cut at 255 characters.
Str255 TranslateColourCodes(const Str255& text);
// Writes "`2" and the text, translated, to the ANSI display.
void ColourWrite(Machine& m, const Str255& text);
// As ColourWrite, with CR LF after the translation.
void ColourWriteLn(Machine& m, const Str255& text);
// Waits until the given number of milliseconds, in BIOS ticks, has passed.
void TickDelay(Machine& m, int32_t milliseconds);
// The animated "<MORE>" prompt; returns after any key.
void PauseMore(Machine& m);
