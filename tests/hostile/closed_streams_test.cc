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
  // Progress counts, problem reports (more than a console buffer's worth of
  // them) and an open structure: text for both console streams.
  std::string source;
  std::string expected;
  for (int i = 0; i < 25; ++i) {
    source += "  nop\n";
    expected += "  nop\r\n";
  }
  for (int i = 0; i < 5000; ++i) {
    source += "  .ENDIF\n";
    expected += ";  .ENDIF\r\n";
  }
  source += "  .IF ax,Z\n";
  expected += ";  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n";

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
    BoundedOptions options;
    options.closedStreams = closed;
    BoundedRun run = runBounded(dir, {"x"}, options);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(readFile(dir + "/x.ASM"), expected);
    EXPECT_EQ(readFile(dir + "/x.A"), source);
  }
}

}  // namespace
