#include "expand/decide.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Deciding in line draws label numbers itself: their digits are
// drawLabelNumber's across every carry (a digit more at each power of ten),
// and a carry from eight digits is left to it.
TEST(Decide, DrawInLineGivesTheDrawnDigits) {
  for (int64_t from : {int64_t{0}, int64_t{98990}, int64_t{9999000}, int64_t{99999000}}) {
    NestStack inLine, drawn;
    setLastLabel(inLine, from);
    setLastLabel(drawn, from);
    // Up to the first number kept whole, which the plain path never draws
    // after.
    for (int64_t n = from + 1; n <= from + 1200 && n <= 100000000; ++n) {
      Decimal mine;
      bool made = decide_detail::drawInLine(inLine, &mine);
      Decimal d = drawLabelNumber(drawn);
      int64_t last = n - 1;
      ASSERT_EQ(made, last < 10000000 || last % 10 != 9) << n;
      if (made) {
        ASSERT_EQ(mine.word, d.word) << n;
      } else {
        setLastLabel(inLine, n);
      }
      ASSERT_EQ(inLine.lastLabel.word, d.word) << n;
      ASSERT_EQ(inLine.lastDigitShift, drawn.lastDigitShift) << n;
    }
  }
}

}  // namespace
