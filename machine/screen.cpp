#include "machine/screen.h"

#include <algorithm>

void ScreenModel::Clear() {
  cells.fill(Cell{' ', textAttr});
  cursorX = 1;
  cursorY = 1;
}

void ScreenModel::ClearToEol() {
  for (int x = cursorX; x <= kScreenCols; ++x) At(x, cursorY) = Cell{' ', textAttr};
}

void ScreenModel::MoveCursor(int x, int y) {
  if (x < 1 || x > kScreenCols || y < 1 || y > kScreenRows) return;
  cursorX = x;
  cursorY = y;
}

void ScreenModel::SetTextColour(int c) {
  uint8_t fore = static_cast<uint8_t>(c & 0x0F);
  bool blink = (c & 0xFF) >= 16;
  textAttr = static_cast<uint8_t>((textAttr & 0x70) | fore | (blink ? 0x80 : 0));
}

void ScreenModel::SetBackColour(int c) {
  textAttr = static_cast<uint8_t>((textAttr & 0x8F) | ((c & 0x07) << 4));
}

void ScreenModel::LineFeed() {
  if (cursorY < kScreenRows) {
    ++cursorY;
    return;
  }
  std::copy(cells.begin() + kScreenCols, cells.end(), cells.begin());
  std::fill(cells.end() - kScreenCols, cells.end(), Cell{' ', textAttr});
}

void ScreenModel::PutChar(uint8_t c) {
  switch (c) {
    case 13:
      cursorX = 1;
      return;
    case 10:
      LineFeed();
      return;
    case 8:
      if (cursorX > 1) --cursorX;
      return;
    case 7:
      ++bells;
      return;
    default:
      break;
  }
  At(cursorX, cursorY) = Cell{c, textAttr};
  if (++cursorX > kScreenCols) {
    cursorX = 1;
    LineFeed();
  }
}

void ScreenModel::PutText(std::string_view s) {
  for (char ch : s) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c > 13 || (c != 13 && c != 10 && c != 8 && c != 7)) {
      // The common case, a glyph, without the call.
      cells[(cursorY - 1) * kScreenCols + (cursorX - 1)] = Cell{c, textAttr};
      if (++cursorX > kScreenCols) {
        cursorX = 1;
        LineFeed();
      }
    } else {
      PutChar(c);
    }
  }
}

std::string ScreenModel::RowText(int y) const {
  std::string row(kScreenCols, ' ');
  for (int x = 1; x <= kScreenCols; ++x) row[x - 1] = static_cast<char>(At(x, y).ch);
  return row;
}

std::string ScreenModel::RowTrimmed(int y) const {
  std::string row = RowText(y);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}
