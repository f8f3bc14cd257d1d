#include "expand/jumps.h"

#include <gtest/gtest.h>

namespace {

struct JumpCase {
  const char* condition;
  const char* direct;
  const char* inverse;
};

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
  for (const JumpCase& c : cases) {
    JumpStore store;
    EXPECT_EQ(directJump(store, c.condition), c.direct) << c.condition;
    EXPECT_EQ(inverseJump(store, c.condition), c.inverse) << c.condition;
  }
}

TEST(Jumps, EachStoreKeepsItsOwnResult) {
  JumpStore directStore, inverseStore;
  std::string_view direct = directJump(directStore, "NZ");
  std::string_view inverse = inverseJump(inverseStore, "C");
  EXPECT_EQ(direct, "jnz");  // the other store's call left it alone
  EXPECT_EQ(inverse, "jnc");
  EXPECT_EQ(directJump(directStore, "Z"), "jz");
  EXPECT_EQ(inverse, "jnc");
  // The parity pairs are constants: the store keeps its last result.
  EXPECT_EQ(inverseJump(inverseStore, "PE"), "jpo");
  EXPECT_EQ(inverse, "jnc");
}

}  // namespace
