// The CPU time a control group grants, read as whole cores.
#include "driver/cores.h"

#include <gtest/gtest.h>

namespace {

TEST(Cores, QuotaTexts) {
  struct Case {
    const char* text;
    unsigned cores;
  };
  // Part of a CPU counts as a whole one: 150000 over 100000 gives 249999 / 100000 = 2. A zero
  // period returns 0 before the division.
  const Case cpuMax[] = {
      {"max 100000\n", 0}, {"200000 100000\n", 2}, {"150000 100000\n", 2},
      {"50000 100000", 1}, {"1600000 100000", 16}, {"", 0},
      {"garbage", 0},      {"100000 0\n", 0},      {"0 100000\n", 0},
      {"max\n", 0},
  };
  for (const Case& c : cpuMax) EXPECT_EQ(coresOfCpuMax(c.text), c.cores) << c.text;
  // The minus sign is no digit, so leadingNumber returns -1, which wholeCpus takes as no limit.
  EXPECT_EQ(coresOfCfsQuota("-1\n", "100000\n"), 0u);
  EXPECT_EQ(coresOfCfsQuota("200000\n", "100000\n"), 2u);
  EXPECT_EQ(coresOfCfsQuota("", ""), 0u);
}

TEST(Cores, AtLeastOne) {
  EXPECT_GE(usableCores(), 1u);
}

}  // namespace
