#pragma once
// The local ANSI display: writes text to the machine's console and carries out the escape
// sequences in it. Its state lives in the machine (Machine::ansiDisplay) from one call to the
// next, so a sequence may begin in one text and end in the next.

#include <cstdint>

#include "base/str255.h"
#include "machine/console.h"

// Writes text to the console, interpreting form feed, TAB and escape sequences.
void AnsiWrite(Machine& m, const Str255& text);
