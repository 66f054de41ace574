#include "base/str255.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text becomes a Str255 whole, or the caller is told: Fit refuses a longer text, Cut takes
// its first 255 characters only when asked to.
TEST(Str255, LongerTextIsRefusedOrCutOnlyWhenAsked) {
  for (size_t length : {0, 1, 254, 255, 256, 300, 1000}) {
    SCOPED_TRACE(length);
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    std::optional<Str255> fit = Str255::Fit(text);
    ASSERT_EQ(fit.has_value(), length <= 255);
    if (fit) {
      EXPECT_EQ(fit->view(), text);
    }
    EXPECT_EQ(Str255::Cut(text).view(), text.substr(0, 255));
  }
  // NUL is a character like any other.
  EXPECT_EQ(Str255::Fit(std::string("a\0b", 3))->size(), 3u);
}

TEST(Str255, AppendingKeepsTheFirst255Characters) {
  Str255 s = Str255::Cut(std::string(250, 'x'));
  s += "abcdefgh";
  EXPECT_EQ(s.view(), std::string(250, 'x') + "abcde");
  s += 'z';
  EXPECT_EQ(s.size(), 255u);
  s.pop_back();
  EXPECT_EQ(s.view(), std::string(250, 'x') + "abcd");
}

}  // namespace
