#include "host/mirror.h"

#include "machine/cp437.h"

short ColourPair(uint8_t attr, const TerminalOffer& offer) {
  int fore = AttrForeground(attr), back = AttrBackground(attr);
  short pair = 0;
  switch (offer.colours) {
    case MirrorColours::kMonochrome:
      return 0;
    case MirrorColours::kEight:
      pair = static_cast<short>(back * 8 + ((fore & 7) ^ 7));
      break;
    case MirrorColours::kSixteen:
      pair = static_cast<short>(back * 16 + (fore ^ 7));
      break;
  }
  return pair == 0 ? offer.greyPair : pair;
}

Cell Visible(Cell cell) {
  if (cell.ch == ' ' || cell.ch == 0) cell.attr = static_cast<uint8_t>((cell.attr & 0x70) | 0x07);
  return cell;
}

CellLook LookOf(Cell cell, const TerminalOffer& offer) {
  CellLook look;
  char32_t u = Cp437ToUnicode(cell.ch);
  // Outside a UTF-8 locale only ASCII can be trusted to show as itself.
  look.glyph = offer.utf8 || u < 0x7F ? u : U'?';
  look.blink = AttrBlink(cell.attr);
  int fore = AttrForeground(cell.attr);
  if (offer.colours == MirrorColours::kMonochrome) {
    look.bold = fore >= 8;
    look.reverse = AttrBackground(cell.attr) != 0;
  } else {
    look.pair = ColourPair(cell.attr, offer);
    look.bold = offer.colours == MirrorColours::kEight && fore >= 8;
  }
  return look;
}

MirrorUpdate DiffFrames(const ScreenModel* last, const ScreenModel& next,
                        const TerminalOffer& offer) {
  MirrorUpdate update;
  update.cursorX = next.cursorX;
  update.cursorY = next.cursorY;
  for (int y = 1; y <= kScreenRows; ++y) {
    const Cell* row = next.Row(y);
    const Cell* before = last ? last->Row(y) : nullptr;
    for (int x = 1; x <= kScreenCols; ++x) {
      // Cells alike in every byte look alike; only the others need their looks compared.
      if (before && before[x - 1] == row[x - 1]) continue;
      if (before && LookOf(Visible(before[x - 1]), offer) == LookOf(Visible(row[x - 1]), offer)) {
        continue;
      }
      update.cells.push_back({x, y, LookOf(row[x - 1], offer)});
    }
  }
  update.send = !last || !update.cells.empty() || next.cursorX != last->cursorX ||
                next.cursorY != last->cursorY;
  return update;
}
