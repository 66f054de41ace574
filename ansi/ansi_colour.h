#pragma once
// The colour attributes of the ANSI display, used by its command dispatcher.

#include "machine/console.h"
#include "machine/str255.h"

// Carries out a colour sequence ("J" or "m"): applies each number with AnsiSgr, then the
// fix-ups that settle the colours on the console.
void AnsiColourSequence(Machine& m, const Str255& sequence);
