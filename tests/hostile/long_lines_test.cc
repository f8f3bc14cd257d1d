// Lines far longer than any buffer, and lines whose shape the quick paths
// must not change.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using LongLines = ScratchTest;

TEST_F(LongLines, KeepTheirShape) {
  struct Case {
    const char* what;
    std::string source;
    std::string output;
  };
  const std::string x(9000000, 'x');
  // The 20,000 bytes must come out twice: in the echoed directive, and alone on the next line
  // without the angle brackets.
  const std::string a(20000, 'a');
  // The echo keeps all 14 blanks, but the operand line starts at ax.
  const Case cases[] = {
      {"a 9 MB plain line", "len: equ " + x + "\n", "len: equ " + x + "\r\n"},
      {"a long operand on an unended last line", ".IF <" + a + ">,Z",
       ";.IF <" + a + ">,Z\r\n" + a + "\r\njnz\t_f1\r\n"},
      {"blanks before the operands", ".IF" + std::string(14, ' ') + "ax,Z\n.ENDIF\n",
       crlfLines({";.IF              ax,Z", "ax", "jnz\t_f1", ";.ENDIF", "_f1:", "_e1:"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir + "/l.A", c.source);
    BoundedRun run = runBounded(dir, {"-q", "l"});
    // EXPECT_EQ would print both strings on a mismatch, 9 MB each in the first case, so only 200
    // bytes are shown.
    EXPECT_TRUE(readFile(dir + "/l.ASM") == c.output)
        << readFile(dir + "/l.ASM").substr(0, 200) << "...";
  }
}

}  // namespace
