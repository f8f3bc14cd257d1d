#include "lsp/outline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The line of each directive in a list of indices.
std::vector<int64_t> linesOf(const Outline& o, const std::vector<int>& indices) {
  std::vector<int64_t> lines;
  for (int i : indices) lines.push_back(o.directives[static_cast<size_t>(i)].line);
  return lines;
}

TEST(Outline, StructuresHoldTheirBranchesJumpsAndCloser) {
  const char* source =
      ".WHILE <cmp cx,0>,NE\n"      // 1
      "  .SWITCH al\n"              // 2
      "  .CASE 1\n"                 // 3
      "    .BREAK\n"                // 4: leaves the switch
      "    .CNTNU\n"                // 5: goes to the loop's top
      "  .DEFAULT\n"                // 6
      "inner: nop\n"                // 7
      "  .SWEND\n"                  // 8
      "  .IF ,C\n"                  // 9
      "  .ELSEIF <test al,al>,Z\n"  // 10
      "  .ELSE\n"                   // 11
      "  .ENDIF\n"                  // 12
      ".WEND\n"                     // 13
      "top: .ENDIF\n"               // 14: closes nothing
      ".REPEAT\n";                  // 15: never closed
  Outline o = outlineOf(source);
  ASSERT_EQ(o.structures.size(), 4u);
  const OutlineStructure& loop = o.structures[0];
  EXPECT_EQ(linesOf(o, {loop.opener, loop.closer}), (std::vector<int64_t>{1, 13}));
  EXPECT_EQ(loop.children, (std::vector<int>{1, 2}));
  EXPECT_EQ(linesOf(o, loop.jumps), std::vector<int64_t>{5});
  const OutlineStructure& sw = o.structures[1];
  EXPECT_EQ(sw.kind, NestSwitch);
  EXPECT_EQ(linesOf(o, sw.branches), (std::vector<int64_t>{3, 6}));
  EXPECT_EQ(linesOf(o, sw.jumps), std::vector<int64_t>{4});
  ASSERT_EQ(sw.labels.size(), 1u);
  EXPECT_EQ(o.labels[static_cast<size_t>(sw.labels[0])].name, "inner");
  EXPECT_EQ(linesOf(o, o.structures[2].branches), (std::vector<int64_t>{10, 11}));
  EXPECT_EQ(o.structures[3].closer, -1);
  EXPECT_EQ(o.topStructures, (std::vector<int>{0, 3}));
  // The misplaced .ENDIF belongs to nothing; the label before it is kept.
  const OutlineDirective* stray = directiveOn(o, 14);
  ASSERT_NE(stray, nullptr);
  EXPECT_EQ(stray->structure, -1);
  EXPECT_EQ(stray->begin, 5u);
  EXPECT_EQ(stray->end, 11u);
  EXPECT_EQ(o.labels[static_cast<size_t>(o.topLabels[0])].name, "top");
  EXPECT_EQ(directiveOn(o, 7), nullptr);
  EXPECT_EQ(directiveOn(o, 99), nullptr);
  EXPECT_EQ(o.directives[0].text, ".WHILE <cmp cx,0>,NE");
}

TEST(Outline, LinesAreSplitAsTheExpansionSplitsThem) {
  // A mnemonic in the first column runs on into its line: what follows may
  // still be a directive, as vorka expands it. An EQU label keeps its line.
  Outline o = outlineOf("nop .IF ,Z\r\n.ENDIF\nlen: equ $-msg\n\t.BREAK\n");
  ASSERT_EQ(o.structures.size(), 1u);
  EXPECT_EQ(o.directives[0].begin, 4u);
  EXPECT_EQ(o.structures[0].closer, 1);
  EXPECT_EQ(o.labels.size(), 1u);
  const OutlineDirective* brk = directiveOn(o, 4);
  ASSERT_NE(brk, nullptr);
  EXPECT_EQ(brk->structure, -1);  // outside any loop
}

}  // namespace
