#include "display/mirror.h"

#include <array>
#include <vector>

#include "display/cp437.h"

short ColourPair(uint8_t attr, const TerminalOffer& offer) {
  int fore = AttrForeground(attr), back = AttrBackground(attr);
  short pair = 0;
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

namespace {

bool Blank(const Cell& cell) {
  return cell.ch == ' ' || cell.ch == 0;
}

using SendMap = std::array<std::array<bool, kScreenCols>, kScreenRows>;

// Which cells go out: all of them when nothing was shown before, else those whose looks
// changed. Cells alike in every byte look alike; only the others need their looks compared.
SendMap CellsToSend(const ScreenModel* last, const ScreenModel& next, const TerminalOffer& offer) {
  SendMap send{};
  for (int y = 1; y <= kScreenRows; ++y) {
    const Cell* row = next.Row(y);
    const Cell* before = last ? last->Row(y) : nullptr;
    for (int x = 1; x <= kScreenCols; ++x) {
      send[y - 1][x - 1] =
          !before || (before[x - 1] != row[x - 1] &&
                      LookOf(Visible(before[x - 1]), offer) != LookOf(Visible(row[x - 1]), offer));
    }
  }
  return send;
}

// The look a blank cell at column x is sent in (see DiffFrames): glyphBefore is the column of
// the nearest glyph to its left (0 when none), lastGlyph that of the row's last glyph.
CellLook BlankLook(const Cell* row, int x, int glyphBefore, int lastGlyph,
                   const TerminalOffer& offer) {
  const Cell& cell = row[x - 1];
  const bool colours = offer.colours != MirrorColours::kMonochrome;
  auto back = static_cast<uint8_t>(cell.attr & 0x70);
  auto erased = static_cast<uint8_t>(back | offer.baseFore);
  if (!colours || glyphBefore == 0 || x > lastGlyph) {
    return LookOf(Cell{cell.ch, colours ? erased : cell.attr}, offer);
  }
  if ((row[glyphBefore - 1].attr & 0x70) == back) {
    return LookOf(Cell{cell.ch, row[glyphBefore - 1].attr}, offer);
  }
  return LookOf(Cell{cell.ch, erased}, offer);
}

// The cells of row y that send marks, with their looks, appended to cells.
void SendRow(const ScreenModel& next, int y, const SendMap& send, const TerminalOffer& offer,
             std::vector<CellUpdate>& cells) {
  const Cell* row = next.Row(y);
  int lastGlyph = kScreenCols;
  while (lastGlyph >= 1 && Blank(row[lastGlyph - 1])) --lastGlyph;
  int glyphBefore = 0;
  for (int x = 1; x <= kScreenCols; ++x) {
    const Cell& cell = row[x - 1];
    if (send[y - 1][x - 1]) {
      cells.push_back(
          {x, y,
           Blank(cell) ? BlankLook(row, x, glyphBefore, lastGlyph, offer) : LookOf(cell, offer)});
    }
    if (!Blank(cell)) glyphBefore = x;
  }
}

}  // namespace

MirrorUpdate DiffFrames(const ScreenModel* last, const ScreenModel& next,
                        const TerminalOffer& offer) {
  MirrorUpdate update;
  update.cursorX = next.cursorX;
  update.cursorY = next.cursorY;
  SendMap send = CellsToSend(last, next, offer);
  for (int y = 1; y <= kScreenRows; ++y) SendRow(next, y, send, offer, update.cells);
  update.send = !last || !update.cells.empty() || next.cursorX != last->cursorX ||
                next.cursorY != last->cursorY;
  return update;
}

namespace {

// The ANSI hue of each DOS colour number (0-7).
constexpr int kAnsiHue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The DOS colours behind a colour pair, as ColourPair numbers them.
void PairColours(short pair, const TerminalOffer& offer, int& fore, int& back) {
  if (offer.colours == MirrorColours::kSixteen) {
    back = pair / 16;
    fore = (pair % 16) ^ offer.baseFore;
  } else {
    back = pair / 8;
    fore = (pair % 8) ^ (offer.baseFore & 7);
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What a cell is to be written in, as the pen holds it.
struct PenLook {
  int fore = -1, back = -1;
  bool bold = false, blink = false, reverse = false;
};

PenLook PenLookOf(const CellLook& look, const TerminalOffer& offer) {
  PenLook p;
  if (offer.colours != MirrorColours::kMonochrome) {
    int fore = 0, back = 0;
    PairColours(look.pair, offer, fore, back);
    p.fore = TerminalColour(fore, offer);
    p.back = TerminalColour(back, offer);
  }
  p.bold = look.bold;
  p.blink = look.blink;
  p.reverse = look.reverse;
  return p;
}

// The pen set to want: an attribute turned off takes a reset first, which takes the colours
// too; then what is missing.
void SetPen(std::string& out, const PenLook& want, const TerminalStrings& t, TerminalPen& pen) {
  if (!pen.known || (pen.bold && !want.bold) || (pen.blink && !want.blink) ||
      (pen.reverse && !want.reverse)) {
    out += t.reset;
    const int x = pen.x, y = pen.y;
    pen = TerminalPen{};
    pen.known = true;
    pen.x = x;
    pen.y = y;
  }
  if (want.bold && !pen.bold) out += t.bold;
  if (want.blink && !pen.blink) out += t.blink;
  if (want.reverse && !pen.reverse) out += t.reverse;
  if (want.fore != pen.fore && t.fore) out += t.fore(want.fore);
  if (want.back != pen.back && t.back) out += t.back(want.back);
  pen.fore = want.fore;
  pen.back = want.back;
  pen.bold = want.bold;
  pen.blink = want.blink;
  pen.reverse = want.reverse;
}

// Whether the blank cells of row y from column from up to before column to would look as they
// should when written over as spaces with pen.
bool SpacesFit(const ScreenModel& next, int y, int from, int to, const TerminalPen& pen,
               const TerminalOffer& offer) {
  for (int x = from; x < to; ++x) {
    const Cell cell = next.At(x, y);
    if (cell.ch != ' ' && cell.ch != 0) return false;
    const int back = AttrBackground(cell.attr);
    if (offer.colours == MirrorColours::kMonochrome) {
      if (pen.reverse != (back != 0)) return false;
    } else if (pen.reverse || pen.back != TerminalColour(back, offer)) {
      return false;
    }
  }
  return true;
}

// The shortest way from the pen's cursor to column x, row y.
std::string MoveTo(int x, int y, const ScreenModel& next, const TerminalOffer& offer,
                   const TerminalStrings& t, const TerminalPen& pen) {
  if (pen.x == x && pen.y == y) return {};
  std::string best = t.moveTo ? t.moveTo(x, y) : std::string();
  auto consider = [&best](std::string way) {
    if (way.size() < best.size()) best = std::move(way);
  };
  constexpr int kMostSpaces = 4;
  if (pen.y == y && pen.x > 0) {
    if (x == pen.x - 1 && !t.left.empty()) consider(t.left);
    if (x > pen.x && x - pen.x <= kMostSpaces && SpacesFit(next, y, pen.x, x, pen, offer)) {
      consider(std::string(static_cast<size_t>(x - pen.x), ' '));
    }
    if (x > pen.x && t.right) consider(t.right(x - pen.x));
  }
  if (pen.y > 0 && !t.carriageReturn.empty() && x - 1 <= kMostSpaces &&
      SpacesFit(next, y, 1, x, pen, offer)) {
    if (pen.y == y) consider(t.carriageReturn + std::string(static_cast<size_t>(x - 1), ' '));
    if (pen.y + 1 == y && !t.down.empty()) {
      consider(t.carriageReturn + t.down + std::string(static_cast<size_t>(x - 1), ' '));
    }
  }
  return best;
}

}  // namespace

int TerminalColour(int dosColour, const TerminalOffer& offer) {
  const int hue = kAnsiHue[dosColour & 7];
  return offer.colours == MirrorColours::kSixteen && dosColour >= 8 ? hue + 8 : hue;
}

std::string EncodeUpdate(const MirrorUpdate& update, const ScreenModel& next,
                         const TerminalOffer& offer, const TerminalStrings& t, TerminalPen& pen) {
  std::string out;
  for (const CellUpdate& cell : update.cells) {
    if (cell.x == kScreenCols && cell.y == kScreenRows && !t.lastCellSafe) continue;
    // Spaces written to move use the pen as it stands: the colours go after the move.
    out += MoveTo(cell.x, cell.y, next, offer, t, pen);
    pen.x = cell.x;
    pen.y = cell.y;
    SetPen(out, PenLookOf(cell.look, offer), t, pen);
    AppendUtf8(out, cell.look.glyph);
    // After the last column the cursor waits at the edge or has wrapped, as the terminal
    // does it: where it stands is not known.
    pen.x = cell.x < kScreenCols ? cell.x + 1 : 0;
    if (pen.x == 0) pen.y = 0;
  }
  if (update.send) {
    out += MoveTo(update.cursorX, update.cursorY, next, offer, t, pen);
    pen.x = update.cursorX;
    pen.y = update.cursorY;
  }
  return out;
}

std::string EncodeClear(const TerminalOffer& offer, const TerminalStrings& t, TerminalPen& pen) {
  std::string out;
  PenLook black;
  if (offer.colours != MirrorColours::kMonochrome) {
    black.fore = TerminalColour(offer.baseFore, offer);
    black.back = TerminalColour(0, offer);
  }
  SetPen(out, black, t, pen);
  out += t.clear;
  pen.x = 1;
  pen.y = 1;
  return out;
}
