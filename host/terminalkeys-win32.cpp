// The keyboard over the Windows console: key events from ReadConsoleInputW, which carry the
// PC's scan codes, turned into DOS keys by the ConsoleKeyTranslator. Ctrl-C normally reaches
// the program as a control event (host/signals-win32.cpp); one that comes as a key ends it
// the same way. A console that fails ends the program like a closed window.

#include <io.h>
#include <windows.h>

#include <csignal>

#include "host/signals.h"
#include "host/terminalkeys.h"
#include "machine/runerror.h"

void TerminalKeys::DropTyped() {
  FlushConsoleInputBuffer(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)));
  decoder_.keys().clear();
}

uint8_t TerminalKeys::NextKey() {
  auto& keys = decoder_.keys();
  while (keys.empty()) {
    WaitReadable(fd_, nullptr);
    HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    INPUT_RECORD rec;
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &rec, 1, &got)) throw ProgramEnd{128 + SIGINT, {}, {}};
    if (got == 0 || rec.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
    ConsoleKeyEvent event;
    event.down = k.bKeyDown != 0;
    event.repeat = k.wRepeatCount;
    event.virtualKey = k.wVirtualKeyCode;
    event.scanCode = k.wVirtualScanCode;
    event.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
    event.modifiers = k.dwControlKeyState;
    decoder_.Feed(event);
    if (decoder_.interrupted()) throw ProgramEnd{128 + SIGINT, {}, {}};
    if (ignore_ && ignore_()) keys.clear();
  }
  uint8_t key = keys.front();
  keys.pop_front();
  return key;
}
