/*
 * Turns two screen frames into the list of cells a terminal must redraw. DiffFrames first marks
 * the cells whose look changed, comparing them through Visible and LookOf, and learns on the way
 * whether glyphs in other colours than the base one go out. A second pass picks each marked cell's
 * final look, which depends on that answer and on its neighbours in the row. No state is kept
 * between calls: the caller supplies both frames.
 */
#include "host/mirror.h"

#include <array>

#include "machine/cp437.h"

short ColourPair(uint8_t attr, const TerminalOffer& offer) {
  int fore = AttrForeground(attr), back = AttrBackground(attr);
  short pair = 0;
  // The exclusive or only reorders the foregrounds within one background's block, so pairs stay
  // distinct. With baseFore 2 and eight colours, attribute 0x17 gives 1 * 8 + (7 ^ 2) = 13, and
  // 0x02 gives 0.
  switch (offer.colours) {
    case MirrorColours::kMonochrome:
      return 0;
    case MirrorColours::kEight:
      pair = static_cast<short>(back * 8 + ((fore & 7) ^ (offer.baseFore & 7)));
      break;
    case MirrorColours::kSixteen:
      pair = static_cast<short>(back * 16 + (fore ^ offer.baseFore));
      break;
  }
  return pair;
}

Cell Visible(Cell cell) {
  // The mask drops the blink bit as well: a blank with 0x9E becomes 0x17.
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
    // With sixteen colours the pair number already tells bright from normal.
    look.bold = offer.colours == MirrorColours::kEight && fore >= 8;
  }
  return look;
}

namespace {

bool Blank(const Cell& cell) {
  return cell.ch == ' ' || cell.ch == 0;
}

}  // namespace

MirrorUpdate DiffFrames(const ScreenModel* last, const ScreenModel& next,
                        const TerminalOffer& offer) {
  MirrorUpdate update;
  update.cursorX = next.cursorX;
  update.cursorY = next.cursorY;
  const bool colours = offer.colours != MirrorColours::kMonochrome;
  // Which cells go out; and whether one is a glyph in colours other than pair 0's.
  bool onlyPairZero = true;
  std::array<std::array<bool, kScreenCols>, kScreenRows> send{};
  for (int y = 1; y <= kScreenRows; ++y) {
    const Cell* row = next.Row(y);
    const Cell* before = last ? last->Row(y) : nullptr;
    for (int x = 1; x <= kScreenCols; ++x) {
      // Cells alike in every byte look alike; only the others need their looks compared.
      if (before && before[x - 1] == row[x - 1]) continue;
      // On a monochrome terminal, for instance, a letter going from 0x02 to 0x03 is not sent.
      if (before && LookOf(Visible(before[x - 1]), offer) == LookOf(Visible(row[x - 1]), offer)) {
        continue;
      }
      send[y - 1][x - 1] = true;
      if (!Blank(row[x - 1]) && row[x - 1].attr != offer.baseFore) onlyPairZero = false;
    }
  }
  // LookOf, with pair 0's colours in basePair unless the update draws only those.
  auto look = [&](Cell cell) {
    CellLook l = LookOf(cell, offer);
    if (colours && l.pair == 0 && !onlyPairZero && offer.basePair != 0) l.pair = offer.basePair;
    return l;
  };
  for (int y = 1; y <= kScreenRows; ++y) {
    const Cell* row = next.Row(y);
    // On a row without glyphs this ends at 0, so its blanks all count as trailing.
    int lastGlyph = kScreenCols;
    while (lastGlyph >= 1 && Blank(row[lastGlyph - 1])) --lastGlyph;
    int glyphBefore = 0;  // the column of the nearest glyph to the left, 0 when none
    for (int x = 1; x <= kScreenCols; ++x) {
      const Cell& cell = row[x - 1];
      if (send[y - 1][x - 1]) {
        CellLook l;
        auto back = static_cast<uint8_t>(cell.attr & 0x70);
        auto erased = static_cast<uint8_t>(back | offer.baseFore);
        if (!Blank(cell)) {
          l = look(cell);
        } else if (!colours || glyphBefore == 0 || x > lastGlyph) {
          // LookOf, not look: on black these blanks stay in pair 0 even when the glyphs use
          // basePair.
          l = LookOf(Cell{cell.ch, colours ? erased : cell.attr}, offer);
        } else if ((row[glyphBefore - 1].attr & 0x70) == back) {
          l = look(Cell{cell.ch, row[glyphBefore - 1].attr});
        } else {
          l = look(Cell{cell.ch, erased});
        }
        update.cells.push_back({x, y, l});
      }
      // Glyphs that are not sent count too, since they stay on the screen beside the blank.
      if (!Blank(cell)) glyphBefore = x;
    }
  }
  update.send = !last || !update.cells.empty() || next.cursorX != last->cursorX ||
                next.cursorY != last->cursorY;
  return update;
}
