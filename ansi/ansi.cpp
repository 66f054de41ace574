#include "ansi/ansi.h"

#include "ansi/ansi_state.h"

AnsiState Ansi;

void AnsiReset() { Ansi = AnsiState{}; }
