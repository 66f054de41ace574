// Differences from what a reader of the console API might expect, kept so that the keys are
// those of the Linux terminal decoder:
// - F11 and F12 give 133 and 134, the BIOS's codes, not the keyboard's 87 and 88.
// - Shift, Ctrl or Alt with a key without a character give that key's plain code.
// - Alt with a character is dropped (AltGr, which the console reports as right Alt with left
//   Ctrl, is not Alt); Ctrl-Enter (10) is Enter, Ctrl-Backspace (127) is Backspace.
// - Esc is 27 even when the console gives it no character, as wine's console does.
#include "display/consolekeys.h"

#include "display/cp437.h"

namespace {

// Virtual key codes of the console.
constexpr uint16_t kVkTab = 0x09, kVkEscape = 0x1B, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
                   kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                   kVkInsert = 0x2D, kVkDelete = 0x2E, kVk2 = 0x32, kVkF1 = 0x70, kVkF10 = 0x79,
                   kVkF11 = 0x7A, kVkF12 = 0x7B;

// The PC scan codes of the keys without a character that DOS programs read. For all but F11
// and F12 they are the codes the keyboard itself sends, which the console passes on.
uint8_t ScanCodeOf(uint16_t vk) {
  if (vk >= kVkF1 && vk <= kVkF10) return static_cast<uint8_t>(59 + (vk - kVkF1));
  switch (vk) {
    case kVkF11:
      return 133;
    case kVkF12:
      return 134;
    case kVkHome:
      return 71;
    case kVkUp:
      return 72;
    case kVkPrior:
      return 73;
    case kVkLeft:
      return 75;
    case kVkRight:
      return 77;
    case kVkEnd:
      return 79;
    case kVkDown:
      return 80;
    case kVkNext:
      return 81;
    case kVkInsert:
      return 82;
    case kVkDelete:
      return 83;
    default:
      return 0;
  }
}

}  // namespace

void ConsoleKeyTranslator::Feed(const ConsoleKeyEvent& event) {
  if (!event.down) return;
  for (int i = 0; i < (event.repeat ? event.repeat : 1); ++i) {
    char16_t ch = event.ch;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      highSurrogate_ = ch;
      continue;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
      // No character outside the first plane is in code page 437: the pair is dropped.
      highSurrogate_ = 0;
      continue;
    }
    highSurrogate_ = 0;
    if (ch != 0) {
      Character(ch, event);
      continue;
    }
    bool ctrl = event.modifiers & (kLeftCtrlPressed | kRightCtrlPressed);
    if (event.virtualKey == kVkEscape) {
      keys_.push_back(27);
    } else if (event.virtualKey == kVk2 && ctrl) {
      keys_.push_back(0);
      keys_.push_back(3);  // Ctrl-@, as the PC gives it
    } else if (uint8_t scan = ScanCodeOf(event.virtualKey)) {
      keys_.push_back(0);
      keys_.push_back(scan);
    }
  }
}

void ConsoleKeyTranslator::Character(char32_t u, const ConsoleKeyEvent& event) {
  bool alt = event.modifiers & (kLeftAltPressed | kRightAltPressed);
  bool altGr = (event.modifiers & kRightAltPressed) && (event.modifiers & kLeftCtrlPressed);
  if (alt && !altGr) return;
  if (u == 3) {
    interrupted_ = true;
    return;
  }
  if (u == 9 && event.virtualKey == kVkTab && (event.modifiers & kShiftPressed)) {
    keys_.push_back(0);
    keys_.push_back(15);  // Shift-Tab
    return;
  }
  if (u == 10) u = 13;
  if (u == 127) u = 8;
  if (u < 128) {
    keys_.push_back(static_cast<uint8_t>(u));
  } else if (uint8_t c = UnicodeToCp437High(u)) {
    keys_.push_back(c);
  }
}
