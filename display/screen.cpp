#include "display/screen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

bool ScreenModel::operator==(const ScreenModel& other) const {
  if (cursorX != other.cursorX || cursorY != other.cursorY || textAttr != other.textAttr ||
      bells != other.bells) {
    return false;
  }
  for (int y = 1; y <= kScreenRows; ++y) {
    if (!std::equal(Row(y), Row(y) + kScreenCols, other.Row(y))) return false;
  }
  return true;
}

void ScreenModel::Clear() {
  // The 2000 cells lie one after the other: filled as 8-byte words of four blank cells, which
  // the compiler turns into wide stores, instead of cell by cell.
  constexpr size_t kBytes = sizeof(Cell) * kScreenCols * kScreenRows;
  static_assert(kBytes % 8 == 0);
  const Cell blank{' ', textAttr};
  uint16_t half;
  std::memcpy(&half, &blank, 2);
  const uint64_t four = 0x0001000100010001ULL * half;
  auto* out = reinterpret_cast<unsigned char*>(cells_.data());
  for (size_t at = 0; at < kBytes; at += 8) std::memcpy(out + at, &four, 8);
  top_ = 0;
  cursorX = 1;
  cursorY = 1;
}

void ScreenModel::ClearToEol() {
  Cell* row = Row(cursorY);
  std::fill(row + cursorX - 1, row + kScreenCols, Cell{' ', textAttr});
}

void ScreenModel::MoveCursor(int x, int y) {
  if (x < 1 || x > kScreenCols || y < 1 || y > kScreenRows) return;
  cursorX = x;
  cursorY = y;
}

void ScreenModel::LineFeed() {
  if (cursorY < kScreenRows) {
    ++cursorY;
    return;
  }
  // The old top row becomes the new bottom one.
  Cell* top = Row(1);
  std::fill(top, top + kScreenCols, Cell{' ', textAttr});
  top_ = top_ + 1 == kScreenRows ? 0 : top_ + 1;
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
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // The run of glyphs up to the next byte that acts.
    const uint8_t* run = p;
    while (p < end && (*p > 13 || (*p != 13 && *p != 10 && *p != 8 && *p != 7))) ++p;
    if (p > run) PutGlyphs(run, static_cast<size_t>(p - run));
    if (p < end) PutChar(*p++);
  }
}

void ScreenModel::PutGlyphs(const uint8_t* text, size_t n) {
  // The cursor and colour in locals: the stores into the cells cannot change them. Each cell
  // is stored as one 16-bit word, the character in its low byte, as Cell lays them out.
  int x = cursorX;
  const auto attr = static_cast<uint16_t>(textAttr << 8);
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
  while (n > 0) {
    size_t room = static_cast<size_t>(kScreenCols - x + 1);
    size_t k = n < room ? n : room;
    auto* cell = reinterpret_cast<unsigned char*>(Row(cursorY) + (x - 1));
    for (size_t i = 0; i < k; ++i) {
      uint16_t word = static_cast<uint16_t>(attr | text[i]);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(cell + 2 * i, &word, 2);
      } else {
        cell[2 * i] = text[i];
        cell[2 * i + 1] = textAttr;
      }
    }
    text += k;
    n -= k;
    x += static_cast<int>(k);
    if (x > kScreenCols) {
      x = 1;
      LineFeed();
    }
  }
  cursorX = x;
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
