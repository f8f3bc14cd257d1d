#include <gtest/gtest.h>

#include "expand/expand.h"

namespace {

TEST(NestStack, NumbersRiseAcrossStructures) {
  resetNestStack();
  openStructure(NestIf);
  EXPECT_EQ(topEntry().structureLabel, 1);
  EXPECT_EQ(topEntry().falseLabel, 1);
  closeStructure();
  openStructure(NestIf);
  EXPECT_EQ(topEntry().structureLabel, 2);
  openLoop();
  EXPECT_EQ(topEntry().structureLabel, 3);
  EXPECT_EQ(drawLabelNumber(), 4);
  EXPECT_EQ(nestStack.level, 2);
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
    resetNestStack();
    for (NestKind kind : c.open) kind == NestLoop ? openLoop() : openStructure(kind);
    EXPECT_EQ(innermostBreakable(), c.breakable) << c.open.size();
    EXPECT_EQ(innermostLoop(), c.loop) << c.open.size();
  }
}

TEST(NestStack, OnlyTheInnermostStructureCounts) {
  resetNestStack();
  EXPECT_FALSE(innermostIs(NestIf));
  openStructure(NestIf);
  EXPECT_TRUE(innermostIs(NestIf));
  openLoop();
  EXPECT_FALSE(innermostIs(NestIf));
  EXPECT_TRUE(innermostIs(NestLoop));
}

TEST(NestStack, NamesKinds) {
  EXPECT_EQ(nestName(NestIf), ".IF");
  EXPECT_EQ(nestName(NestLoop), ".WHILE");
  EXPECT_EQ(nestName(NestSwitch), ".SWITCH");
  EXPECT_EQ(nestName(7), "unknown nest type");
}

TEST(NestStack, HasNoDepthLimit) {
  resetNestStack();
  for (int i = 0; i < 100000; ++i) openLoop();
  EXPECT_EQ(innermostLoop(), 100000);
  EXPECT_EQ(topEntry().structureLabel, 100000);
  for (int i = 0; i < 100000; ++i) closeStructure();
  EXPECT_EQ(nestStack.level, 0);
}

}  // namespace
