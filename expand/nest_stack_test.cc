#include "expand/nest_stack.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

// Closing a structure doesn't give its number back: the second .IF gets 2 although the first has
// closed. A number drawn without opening anything, the 4 here, raises the counter but not the
// level.
TEST(NestStack, NumbersRiseAcrossStructures) {
  NestStack stack;
  openStructure(stack, NestIf);
  EXPECT_EQ(valueOf(topEntry(stack).structureLabel), 1);
  EXPECT_EQ(valueOf(topEntry(stack).falseLabel), 1);
  closeStructure(stack);
  openStructure(stack, NestIf);
  EXPECT_EQ(valueOf(topEntry(stack).structureLabel), 2);
  openLoop(stack);
  EXPECT_EQ(valueOf(topEntry(stack).structureLabel), 3);
  EXPECT_EQ(valueOf(drawLabelNumber(stack)), 4);
  EXPECT_EQ(stack.level, 2);
}

// Each number's digits are made from the last one's: across every carry,
// and past eight digits, where the value is kept whole.
TEST(NestStack, DrawsEachNumbersDigits) {
  for (int64_t from : {int64_t{0}, int64_t{9999990}, int64_t{99999890}}) {
    NestStack stack;
    setLastLabel(stack, from);
    for (int64_t n = from + 1; n <= from + 1200; ++n) {
      Decimal d = drawLabelNumber(stack);
      ASSERT_EQ(d.word, decimalOf(n).word) << n;
      ASSERT_EQ(valueOf(d), n);
    }
  }
}

TEST(NestStack, SearchesFindTheInnermostMatch) {
  struct Case {
    std::vector<NestKind> open;  // outermost first
    int64_t breakable;
    int64_t loop;
  };
  const Case cases[] = {
      {{}, -1, -1},
      {{NestIf, NestIf}, -1, -1},
      {{NestLoop, NestIf, NestIf}, 1, 1},
      {{NestLoop, NestSwitch}, 2, 1},
      {{NestSwitch, NestIf}, 1, -1},
      {{NestLoop, NestSwitch, NestLoop, NestIf}, 3, 3},
  };
  for (const Case& c : cases) {
    NestStack stack;
    // A switch opened through openStructure keeps no operand. That does here because nothing is
    // closed: closeStructure would go on to closeSwitch, which needs an entry in switches.
    for (NestKind kind : c.open) kind == NestLoop ? openLoop(stack) : openStructure(stack, kind);
    EXPECT_EQ(innermostBreakable(stack), c.breakable) << c.open.size();
    EXPECT_EQ(innermostLoop(stack), c.loop) << c.open.size();
  }
}

TEST(NestStack, OnlyTheInnermostStructureCounts) {
  NestStack stack;
  // With nothing open, before anything opened and after all closed again.
  auto expectNoneOpen = [&stack] {
    for (NestKind kind : {NestIf, NestLoop, NestSwitch}) EXPECT_FALSE(innermostIs(stack, kind));
    EXPECT_EQ(innermostBreakable(stack), -1);
    EXPECT_EQ(innermostLoop(stack), -1);
  };
  expectNoneOpen();
  openStructure(stack, NestIf);
  EXPECT_TRUE(innermostIs(stack, NestIf));
  openLoop(stack);
  EXPECT_FALSE(innermostIs(stack, NestIf));
  EXPECT_TRUE(innermostIs(stack, NestLoop));
  openSwitch(stack, LineField());
  EXPECT_TRUE(innermostIs(stack, NestSwitch));
  for (int i = 0; i < 3; ++i) closeStructure(stack);
  expectNoneOpen();
}

// Each .CASE compares with the operand of its own switch, however the
// switches nest and whatever opened above them before; the operand is a
// padded text, with kVectorBytes of the store after it.
TEST(NestStack, KeepsEachOpenSwitchsOperand) {
  NestStack stack;
  auto innermost = [&stack] {
    std::string_view operand = innermostSwitchOperand(stack);
    const char* storeEnd = stack.operandBytes.get() + stack.operandRoom;
    EXPECT_GE(storeEnd, operand.data() + operand.size() + kVectorBytes);
    return std::string(operand);
  };
  // The operands as a line's fields are: padded texts.
  std::deque<std::string> kept;  // whose elements never move
  auto padded = [&kept](const std::string& text) {
    kept.push_back(text + std::string(kVectorBytes, 'p'));
    return LineField(std::string_view(kept.back().data(), text.size()));
  };
  const std::string outer(40, 'a');
  for (int round = 0; round < 2; ++round) {  // the second after all closed
    openSwitch(stack, padded(outer));
    openStructure(stack, NestIf);
    openSwitch(stack, padded("bl"));
    EXPECT_EQ(innermost(), "bl");
    closeStructure(stack);
    closeStructure(stack);
    EXPECT_EQ(innermost(), outer);
    openSwitch(stack, padded("cx"));  // where "bl" was
    EXPECT_EQ(innermost(), "cx");
    openSwitch(stack, padded(""));
    EXPECT_EQ(innermost(), "");
    closeStructure(stack);
    EXPECT_EQ(innermost(), "cx");
    closeStructure(stack);
    EXPECT_EQ(innermost(), outer);
    closeStructure(stack);
    EXPECT_EQ(stack.level, 0);
  }
  EXPECT_EQ(stack.longestOperand, outer.size());
}

TEST(NestStack, NamesKinds) {
  EXPECT_EQ(nestName(NestIf), ".IF");
  EXPECT_EQ(nestName(NestLoop), ".WHILE");
  EXPECT_EQ(nestName(NestSwitch), ".SWITCH");
  // The kinds are 1, 5 and 9, so 7 reaches the fallback text.
  EXPECT_EQ(nestName(7), "unknown nest type");
}

TEST(NestStack, HasNoDepthLimit) {
  NestStack stack;
  // Entries 0 to 100000 take 196 blocks of 512, so growNest runs many times while the links to
  // lower levels must hold.
  for (int i = 0; i < 100000; ++i) openLoop(stack);
  EXPECT_EQ(innermostLoop(stack), 100000);
  EXPECT_EQ(valueOf(topEntry(stack).structureLabel), 100000);
  for (int i = 0; i < 100000; ++i) closeStructure(stack);
  EXPECT_EQ(stack.level, 0);
}

// Switches nested past what the operand store and the switches' records
// first hold: each operand, and each switch's latest .CASE, survive their
// growing.
TEST(NestStack, KeepsDeepSwitchesThroughGrowth) {
  NestStack stack;
  std::deque<std::string> kept;
  const int depth = 3000;
  for (int i = 0; i < depth; ++i) {
    kept.push_back(std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i) +
                   std::string(kVectorBytes, 'p'));
    openSwitch(stack,
               LineField(std::string_view(kept.back().data(), kept.back().size() - kVectorBytes)));
    innermostCaseIsLast(stack) = i % 3 == 0;
  }
  for (int i = depth - 1; i >= 0; --i) {
    ASSERT_EQ(std::string(innermostSwitchOperand(stack)),
              std::string(static_cast<size_t>(i % 40), 'x') + std::to_string(i));
    ASSERT_EQ(innermostCaseIsLast(stack), i % 3 == 0) << i;
    closeStructure(stack);
  }
  EXPECT_FALSE(innermostIs(stack, NestSwitch));
}

}  // namespace
