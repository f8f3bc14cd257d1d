#include "expand/jumps.h"

#include <gtest/gtest.h>

namespace {

struct JumpCase {
  const char* condition;
  const char* direct;
  const char* inverse;
};

// Both ways, and for a condition short enough, the same through the short
// variants, which read the condition where a line holds more bytes after it.
void expectBothWays(const JumpCase& c) {
  EXPECT_EQ(directJumpText(c.condition), c.direct) << c.condition;
  EXPECT_EQ(inverseJumpText(c.condition), c.inverse) << c.condition;
  std::string_view condition = c.condition;
  if (condition.size() > kLongestShortCondition) return;
  std::string line = std::string(condition) + "XYZ,ab ; c" + std::string(kVectorBytes, '\0');
  PaddedText padded(std::string_view(line.data(), condition.size()));
  EXPECT_EQ(textOf(directShortJump(padded)), c.direct) << c.condition;
  EXPECT_EQ(textOf(inverseShortJump(padded)), c.inverse) << c.condition;
}

TEST(Jumps, EveryConditionCodeBothWays) {
  const JumpCase cases[] = {
      {"Z", "jz", "jnz"},
      {"NZ", "jnz", "jz"},
      {"E", "je", "jne"},
      {"NE", "jne", "je"},
      {"C", "jc", "jnc"},
      {"NC", "jnc", "jc"},
      {"A", "ja", "jna"},
      {"NA", "jna", "ja"},
      {"AE", "jae", "jnae"},
      {"NAE", "jnae", "jae"},
      {"B", "jb", "jnb"},
      {"NB", "jnb", "jb"},
      {"BE", "jbe", "jnbe"},
      {"NBE", "jnbe", "jbe"},
      {"G", "jg", "jng"},
      {"NG", "jng", "jg"},
      {"GE", "jge", "jnge"},
      {"NGE", "jnge", "jge"},
      {"L", "jl", "jnl"},
      {"NL", "jnl", "jl"},
      {"LE", "jle", "jnle"},
      {"NLE", "jnle", "jle"},
      {"O", "jo", "jno"},
      {"NO", "jno", "jo"},
      {"S", "js", "jns"},
      {"NS", "jns", "js"},
      {"P", "jp", "jnp"},
      {"NP", "jnp", "jp"},
      {"PE", "jpe", "jpo"},
      {"PO", "jpo", "jpe"},
      {"CXZ", "jcxz", "jncxz"},  // longer than four letters, kept whole
      {"z", "jz", "jnz"},
      {"nz", "jnz", "jnnz"},
      {"pe", "jpe", "jnpe"},
      {"po", "jpo", "jnpo"},
      {"Nz", "jnz", "jz"},
      {"nZ", "jnz", "jnnz"},
      {"LONGCONDITION", "jlongcondition", "jnlongcondition"},
  };
  for (const JumpCase& c : cases) expectBothWays(c);
}

// The lengths where a mnemonic stops fitting a word and is made in the store.
TEST(Jumps, MnemonicsAtTheWordsEdge) {
  const JumpCase cases[] = {
      {"ABCDEF", "jabcdef", "jnabcdef"},        // 7 and 8 bytes: words
      {"ABCDEFG", "jabcdefg", "jnabcdefg"},     // 8 and 9: the inverse is made
      {"ABCDEFGH", "jabcdefgh", "jnabcdefgh"},  // 9 and 10: both
      {"NABCDEFG", "jnabcdefg", "jabcdefg"},    // the N replaced, 8 bytes
      {"NABCDEFGH", "jnabcdefgh", "jabcdefgh"}, {"N", "jn", "j"}, {"", "j", "jn"},
  };
  for (const JumpCase& c : cases) expectBothWays(c);
}

// A condition as recognition gives it: a view into a line, with the line's
// bytes after it.
PaddedText inLine(const std::string& line, size_t from, size_t n) {
  return PaddedText(std::string_view(line.data() + from, n));
}

TEST(Jumps, ReadOnlyTheConditionsLetters) {
  const std::string line = ".IF ax,NZLMNOPQRSTUVWXYZ ; z" + std::string(16, '\0');
  JumpStore store;
  EXPECT_EQ(textOf(inverseJump(store, inLine(line, 7, 2))), "jz");
  EXPECT_EQ(textOf(directJump(store, inLine(line, 7, 1))), "jn");
  EXPECT_EQ(textOf(inverseJump(store, inLine(line, 8, 1))), "jnz");
}

TEST(Jumps, EachStoreKeepsItsOwnResult) {
  const std::string line = "CONDITIONLONG,NOTANOTHERONE" + std::string(16, '\0');
  JumpStore directStore, inverseStore;
  WordText direct = directJump(directStore, inLine(line, 0, 13));
  WordText inverse = inverseJump(inverseStore, inLine(line, 14, 13));
  EXPECT_EQ(textOf(direct), "jconditionlong");  // the other store's call left it alone
  EXPECT_EQ(textOf(inverse), "jotanotherone");
  EXPECT_EQ(textOf(directJump(directStore, inLine(line, 0, 1))), "jc");
  EXPECT_EQ(textOf(inverse), "jotanotherone");
}

}  // namespace
