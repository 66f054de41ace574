/*
 * Both frames pass through the same cell conversion before they are compared, so a difference the
 * conversion removes yields no span.
 */
#include "display/consolemirror.h"

#include "display/cp437.h"
#include "display/mirror.h"

ConsoleCell ConsoleCellOf(Cell cell) {
  ConsoleCell c;
  c.ch = static_cast<char16_t>(Cp437ToUnicode(cell.ch));
  c.attr = static_cast<uint16_t>(cell.attr & 0x7F);
  return c;
}

std::vector<RowSpan> ChangedSpans(const ScreenModel* last, const ScreenModel& next) {
  std::vector<RowSpan> spans;
  for (int y = 1; y <= kScreenRows; ++y) {
    if (!last) {
      spans.push_back({y, 1, kScreenCols});
      continue;
    }
    // Columns count from 1, so 0 means no change found yet; changes at columns 5 and 9 alone give
    // one span 5 to 9, unchanged cells between included.
    int first = 0, lastChanged = 0;
    for (int x = 1; x <= kScreenCols; ++x) {
      if (ConsoleCellOf(Visible(next.At(x, y))) != ConsoleCellOf(Visible(last->At(x, y)))) {
        if (first == 0) first = x;
        lastChanged = x;
      }
    }
    if (first != 0) spans.push_back({y, first, lastChanged});
  }
  return spans;
}
