// Started with standard input, output or the error stream closed, vorka must
// not let its files take those descriptors: console text would then land in
// the output file, or the source would be written to.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using ClosedStreams = ScratchTest;

TEST_F(ClosedStreams, ConsoleTextNeverReachesTheFiles) {
  // Progress counts, a problem report and an open structure: text for both
  // console streams.
  std::string source;
  for (int i = 0; i < 25; ++i) source += "  nop\n";
  source += "  .ENDIF\n  .IF ax,Z\n";
  std::string expected;
  for (int i = 0; i < 25; ++i) expected += "  nop\r\n";
  expected += ";  .ENDIF\r\n;  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n";

  const int stdinBit = 1, stdoutBit = 2, stderrBit = 4;
  const int cases[] = {stdinBit,
                       stdoutBit,
                       stderrBit,
                       stdinBit | stdoutBit,
                       stdinBit | stderrBit,
                       stdoutBit | stderrBit,
                       stdinBit | stdoutBit | stderrBit};
  for (int closed : cases) {
    SCOPED_TRACE("closed descriptors mask " + std::to_string(closed));
    writeFile(dir + "/x.A", source);
    BoundedRun run = runBounded(dir, {"x"}, closed);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(readFile(dir + "/x.ASM"), expected);
    EXPECT_EQ(readFile(dir + "/x.A"), source);
  }
}

}  // namespace
