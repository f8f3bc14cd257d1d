// Lines far longer than the output buffer and the read block: they take other
// paths through the reader and the writer than ordinary lines do.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

struct LongLineCase {
  const char* name;
  std::string source;
  std::string expected;
};

TEST(LongLines, ComeOutWholeWithCrLf) {
  const std::string body(3 << 20, 'x');  // three read blocks, three output buffers
  std::string withCr = body;
  withCr[100] = '\r';  // a carriage return deep inside is dropped
  std::string withoutCr = body;
  withoutCr.erase(100, 1);
  const LongLineCase cases[] = {
      {"lf", body + "\n\t.IF ax,Z\n\t.ENDIF\n",
       body + "\r\n;\t.IF ax,Z\r\n\tax\r\n\tjnz\t_f1\r\n;\t.ENDIF\r\n\t_f1:\r\n\t_e1:\r\n"},
      {"crlf", withCr + "\r\n", withoutCr + "\r\n"},
      {"no final line feed", "a:\n" + body, "a:\r\n\r\n" + body},
      {"long directive echo", "\t.IF " + body + ",Z\n\t.ENDIF\n",
       ";\t.IF " + body + ",Z\r\n\t" + body +
           "\r\n\tjnz\t_f1\r\n;\t.ENDIF\r\n\t_f1:\r\n\t_e1:\r\n"},
  };
  for (const LongLineCase& c : cases) {
    std::string dir = makeScratchDir();
    writeFile(dir + "/big.A", c.source);
    ProcessRun run = runVorka(dir, "big");
    EXPECT_EQ(run.status, 0) << c.name;
    std::string output = readFile(dir + "/big.ASM");
    EXPECT_EQ(output.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(output == c.expected) << c.name;
  }
}

}  // namespace
