#pragma once
// The local ANSI display: writes text to the console and carries out the escape sequences in
// it. Its state lasts from one call to the next, so a sequence may begin in one text and end
// in the next.

#include <cstdint>

#include "machine/str255.h"

// Writes text to the console, interpreting form feed, TAB and escape sequences.
void AnsiWrite(const Str255& text);
// Carries out one collected sequence ("[" first, the command character last).
void AnsiCommand(const Str255& sequence);
// Applies one attribute number of a colour sequence.
void AnsiSgr(int16_t number);
// Puts the display's state back to what it is at program start.
void AnsiReset();
