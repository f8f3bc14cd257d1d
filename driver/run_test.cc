// A run is an object: runs in one process leave nothing behind, and the
// memory of a large one goes back when it ends.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] long residentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Run, GivesItsMemoryBack) {
#if defined(VORKA_SANITIZED)
  SKIP_NOT_APPLICABLE("a sanitizer's quarantine keeps freed memory resident");
#elif defined(VORKA_EMULATOR)
  SKIP_NOT_APPLICABLE("the emulator's own translated code counts as this process's memory");
#else
  if (residentKb() == 0) SKIP_WITHOUT_TOOL("/proc/self/statm");
  std::string big;
  for (int i = 0; big.size() < 50000000; ++i)
    big += i % 10 ? "\tmov ax, bx\t; copy\n" : "\t.IF <cmp ax,1>,E\n\t.ENDIF\n";
  long before = residentKb();
  {
    MemoryRun run = runOnText(big);
    EXPECT_GT(run.output.size(), big.size());
  }
  MemoryRun small = runOnText("nop\n");
  EXPECT_EQ(small.output, "nop\r\n");
  long after = residentKb();
  printf("[ figures  ] resident before a 50 MB run %.1f MiB, after it and a 4-byte one %.1f MiB\n",
         before / 1024.0, after / 1024.0);
  EXPECT_LT(after - before, 8 * 1024);
#endif
}

// The state of one run does not reach the next: label numbers, open
// structures and problem counts start over.
TEST(Run, RunsAreIndependent) {
  MemoryRun first = runOnText(".IF ,Z\n.LOOP\n");
  EXPECT_EQ(first.status, 2);
  MemoryRun second = runOnText(".IF ,Z\n.ENDIF\n");
  EXPECT_EQ(second.output, ";.IF ,Z\r\njnz\t_f1\r\n;.ENDIF\r\n_f1:\r\n_e1:\r\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.standardOutput, "\r\n");
}

}  // namespace
