/*
 * Checks the mapping from CP437 bytes to Unicode glyphs and its inverse, which answers only for
 * bytes 128 to 255.
 */
#include "display/cp437.h"

#include <gtest/gtest.h>

#include <set>

TEST(Cp437, GlyphsOfKnownBytes) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {13, U'\u266A'},  {27, U'\u2190'},
      {31, U'\u25BC'},  {32, U' '},       {'A', U'A'},      {'~', U'~'},      {127, U'\u2302'},
      {128, U'\u00C7'}, {176, U'\u2591'}, {196, U'\u2500'}, {201, U'\u2554'}, {219, U'\u2588'},
      {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a space, as 32 does, and would count as a duplicate.
  for (int b = 1; b < 256; ++b) {
    char32_t g = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(g, U' ') << b;  // never a control character the terminal would act on
    // This range is DEL and the C1 controls; byte 255 gives U+00A0, just above it.
    EXPECT_FALSE(g >= 0x7F && g < 0xA0) << b;
    EXPECT_TRUE(seen.insert(g).second) << "glyph of " << b << " used twice";
  }
}

TEST(Cp437, HighGlyphsMapBack) {
  for (int b = 128; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437High(Cp437ToUnicode(static_cast<uint8_t>(b))), b);
  }
  // 0 means that no high byte has the glyph, so A gets it although CP437 has A at 65.
  EXPECT_EQ(UnicodeToCp437High(U'A'), 0);
  EXPECT_EQ(UnicodeToCp437High(U'\u263A'), 0);  // the glyph of 1 is not a high byte
  EXPECT_EQ(UnicodeToCp437High(U'\u20AC'), 0);
}
