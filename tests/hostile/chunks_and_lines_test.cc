// Sources whose shape the quick paths must not change: lines far longer
// than any buffer, and sources of many small structures, which the helper
// threads cut into chunks and the run's thread decides chunk by chunk. Each
// run with helpers must give the bytes of one thread, on every stream.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using LongLines = ScratchTest;
using Chunked = ScratchTest;

TEST_F(LongLines, KeepTheirShape) {
  struct Case {
    const char* what;
    std::string source;
    std::string output;
  };
  const std::string x(9000000, 'x');
  const std::string a(20000, 'a');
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
    EXPECT_TRUE(readFile(dir + "/l.ASM") == c.output)
        << readFile(dir + "/l.ASM").substr(0, 200) << "...";
  }
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Runs name with one thread and with four helpers: the same status, output
// and console bytes. Returns the output.
std::string sameEitherWay(const std::string& dir, const std::string& name) {
  BoundedRun one = runBounded(dir, {"--threads=0", name});
  std::string oneOutput = readFile(dir + "/" + name + ".ASM");
  BoundedRun four = runBounded(dir, {"--threads=4", name});
  EXPECT_EQ(four.status, one.status);
  EXPECT_TRUE(four.standardOutput == one.standardOutput) << "standard output differs";
  EXPECT_TRUE(four.errorStream == one.errorStream) << "the error stream differs";
  EXPECT_TRUE(readFile(dir + "/" + name + ".ASM") == oneOutput) << "the output differs";
  return oneOutput;
}

TEST_F(Chunked, ManySmallStructuresAsOneThreadMakesThem) {
  {
    SCOPED_TRACE("a .SWITCH operand compared by its .CASEs across chunks");
    std::string source;
    for (int i = 0; i < 90000; ++i)
      source += ".SWITCH op" + std::to_string(i) + "\n.CASE 1\n.SWEND\n";
    writeFile(dir + "/s.A", source);
    std::string out = sameEitherWay(dir, "s");
    // Each compare names its own structure's operand.
    for (int i : {0, 1, 44999, 89999}) {
      std::string n = std::to_string(i);
      size_t at = out.find(";.SWITCH op" + n + "\r\n;switch arguement = op" + n + "\r\n");
      ASSERT_NE(at, std::string::npos) << "op" << n;
      EXPECT_LT(out.find("\r\ncmp\top" + n + ", 1\r\n", at), out.find(";.SWEND", at)) << "op" << n;
    }
  }
  {
    SCOPED_TRACE(".IF/.ELSE/.ENDIF numbered as one thread numbers them");
    writeFile(dir + "/i.A", repeated(".IF ax,Z\n.ELSE\n.ENDIF\n", 60000));
    sameEitherWay(dir, "i");
  }
  {
    SCOPED_TRACE("an opener left open after 60,000 structures");
    writeFile(dir + "/o.A", repeated(".WHILE ,C\n.WEND\n", 60000) + ".REPEAT\n" +
                                repeated(".IF ax,Z\n.ENDIF\n", 1000));
    sameEitherWay(dir, "o");
    BoundedRun run = runBounded(dir, {"-q", "--threads=4", "--messages=gnu", "o"});
    EXPECT_EQ(run.errorStream.substr(0, 12), "o.A:120001: ") << run.errorStream;
  }
  {
    SCOPED_TRACE(".ELSEIF, .BREAK, .CNTNU and .DEFAULT in decided chunks");
    writeFile(dir + "/m.A",
              repeated(lines({".WHILE <cmp cx,9>,L", ".IF ax,Z", ".BREAK", ".ELSEIF bx,NZ",
                              ".CNTNU <dec cx>,NZ", ".ENDIF", ".SWITCH al", ".CASE 1", ".BREAK",
                              ".DEFAULT", ".SWEND", ".WEND"}),
                       20000));
    std::string out = sameEitherWay(dir, "m");
    EXPECT_NE(out.find(";.DEFAULT"), std::string::npos);
  }
}

}  // namespace
