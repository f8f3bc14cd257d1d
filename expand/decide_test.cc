#include "expand/decide.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Deciding in line makes the next number's digits itself: they are
// drawLabelNumber's across every carry (a digit more at each power of ten),
// and a number of eight digits is left to it.
TEST(Decide, NextLabelInLineGivesTheDrawnDigits) {
  for (int64_t from : {int64_t{0}, int64_t{98990}, int64_t{9999000}, int64_t{99999990}}) {
    NestStack inLine, drawn;
    setLastLabel(inLine, from);
    setLastLabel(drawn, from);
    for (int64_t n = from + 1; n <= from + 1200; ++n) {
      decide_detail::NextLabel next;
      bool made = decide_detail::nextLabelInLine(inLine, &next);
      Decimal d = drawLabelNumber(drawn);
      int64_t last = n - 1;
      bool eightDigits = last >= 10000000;
      ASSERT_EQ(made, !eightDigits || (last % 10 != 9 && last < 100000000)) << n;
      if (made) {
        decide_detail::takeLabel(inLine, next);
      } else {
        setLastLabel(inLine, n);
      }
      ASSERT_EQ(inLine.lastLabel.word, d.word) << n;
      ASSERT_EQ(inLine.lastDigitShift, drawn.lastDigitShift) << n;
    }
  }
}

}  // namespace
