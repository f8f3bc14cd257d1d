// What vorka guarantees for any input (doc/guarantees.md), so that no text
// is lost or corrupted: long lines, NUL bytes, large files, deep nesting,
// long operands and jumps, and unterminated last lines.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "tests/support/test_support.h"

namespace {

// Each test passes a small or generated source text to runOnText and checks the MemoryRun it
// returns: the whole output or chosen fragments of it, and the error stream or status where
// problems are provoked. Label numbers start at 1 again in each run, so the expected labels depend
// only on that test's own text. This constant is the blanking text that ends an error stream.
const char* kBlank = "\r             \r";

TEST(Guarantees, LongLinesStayWhole) {
  std::string longText(300, 'x');
  MemoryRun run = runOnText(
      lines({"db '" + longText + "'", ".IF <cmp ax," + longText + ">,Z", ".ENDIF", ".ENDIF"}));
  EXPECT_EQ(run.output,
            crlfLines({"db '" + longText + "'", ";.IF <cmp ax," + longText + ">,Z",
                       "cmp ax," + longText, "jnz\t_f1", ";.ENDIF", "_f1:", "_e1:", ";.ENDIF"}));
  // Reports carry the line numbers an editor shows.
  EXPECT_EQ(run.errorStream, std::string("\r\n\r4: .ENDIF w/o .IF") + kBlank);
}

TEST(Guarantees, CarriageReturnsNeverEndTheInput) {
  // The carriage returns are dropped, so the output starts directly at mov.
  MemoryRun run = runOnText(std::string(254, '\r') + "mov ax,bx\r\nret\r\n");
  EXPECT_EQ(run.output, crlfLines({"mov ax,bx", "ret"}));
}

TEST(Guarantees, NulIsAnOrdinaryByte) {
  std::string nul(1, '\0');
  MemoryRun run = runOnText("db 1" + nul + "2\n.IF <x" + nul + "y>,Z\n.ENDIF\n");
  EXPECT_EQ(run.output, "db 1" + nul + "2\r\n;.IF <x" + nul + "y>,Z\r\nx" + nul +
                            "y\r\njnz\t_f1\r\n;.ENDIF\r\n_f1:\r\n_e1:\r\n");
}

TEST(Guarantees, CountersDoNotWrap) {
  std::string source;
  for (int i = 0; i < 40000; ++i) source += ".LOOP\n.LEND\n";
  source += ".ENDIF\n";
  MemoryRun run = runOnText(source);
  EXPECT_NE(run.output.find("_b40000:\r\n"), std::string::npos);
  EXPECT_NE(run.output.find("jmp\t_b32768\r\n_e32768:\r\n"), std::string::npos);
  EXPECT_NE(run.errorStream.find("\r80000\r\n\r80001: .ENDIF w/o .IF"), std::string::npos);
}

TEST(Guarantees, ManyProblemsNeverExitZero) {
  // An exit status keeps only eight bits: uncapped, 256 problems would read as 0 and 300 as 44.
  for (int problems : {255, 256, 300, 511}) {
    std::string source;
    for (int i = 0; i < problems; ++i) source += ".ENDIF\n";
    EXPECT_EQ(runOnText(source).status, 255) << problems;
  }
  EXPECT_EQ(runOnText(".ENDIF\n.ENDIF\n").status, 2);
}

TEST(Guarantees, NestingHasNoLimit) {
  std::string source, want;
  const int depth = 25;
  for (int i = 1; i <= depth; ++i) source += ".IF ,Z\n";
  // Each .IF draws the next number and each .ENDIF closes the innermost, so _f25 is placed first
  // and _f1 last.
  for (int i = 1; i <= depth; ++i) source += ".ENDIF\n";
  MemoryRun run = runOnText(source);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(";.ENDIF\r\n_f25:\r\n_e25:\r\n"), std::string::npos);
  EXPECT_NE(run.output.rfind(";.ENDIF\r\n_f1:\r\n_e1:\r\n"), std::string::npos);
}

TEST(Guarantees, SwitchOperandIsKeptWhole) {
  MemoryRun run = runOnText(lines({".SWITCH word ptr [bx+si+1234h]", ".CASE 1", ".SWEND"}));
  EXPECT_NE(run.output.find("cmp\tword ptr [bx+si+1234h], 1\r\n"), std::string::npos);
}

TEST(Guarantees, JumpsOfAnyLength) {
  // .WHILE and .WEND jump on the opposite of their condition, .BREAK on the condition itself, so
  // NCXZ on .WEND gives jcxz.
  MemoryRun run = runOnText(lines({".WHILE ,CXZ", ".BREAK ,CXZ", ".WEND ,NCXZ"}));
  EXPECT_EQ(run.output, crlfLines({";.WHILE ,CXZ", "_b1:", "jncxz\t_e1", ";.BREAK ,CXZ",
                                   "jcxz\t_e1", ";.WEND ,NCXZ", "jcxz\t_b1", "_e1:"}));
}

TEST(Guarantees, LastDirectiveWithoutLineFeedGetsItsOwnLine) {
  struct Case {
    const char* source;
    const char* output;
  };
  // A directive's echo and generated lines are all ended, while an ordinary last line gains
  // nothing; \x1a ends the input and is not written.
  const Case cases[] = {
      {".IF ,Z", ";.IF ,Z\r\njnz\t_f1\r\n"},
      {".IF\t", ";.IF\t\r\n"},  // nothing generated: the echo line is still ended
      {".LOOP\n.LEND ;", ";.LOOP\r\n_b1:\r\n;.LEND ;\r\njmp\t_b1\r\n_e1:\r\n"},
      {"lbl: .IF ,C", "lbl:\r\n; .IF ,C\r\n jnc\t_f1\r\n"},
      {"mov ax,bx", "mov ax,bx"},  // ordinary lines stay as they are
      {".WEND", ".WEND"},          // not a directive without a blank after it
      {"a\x1a", "a"},
      {".IF ,Z\x1a", ";.IF ,Z\r\njnz\t_f1\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runOnText(c.source).output, c.output) << c.source;
}

TEST(Guarantees, SwitchEndPlacesTheLastCaseTarget) {
  // Each failed compare jumps to the next case's _f label. After .CASE 2 no case is left to place
  // _f3, so .SWEND must, ahead of _e1.
  MemoryRun run = runOnText(lines({"  .SWITCH al", "  .CASE 1", "  .CASE 2", "  .SWEND"}));
  EXPECT_EQ(run.output, crlfLines({";  .SWITCH al", ";  switch arguement = al", ";  .CASE 1",
                                   "  _f1:", "  cmp\tal, 1", "  jne\t_f2", ";  .CASE 2", "  _f2:",
                                   "  cmp\tal, 2", "  jne\t_f3", ";  .SWEND", "  _f3:", "  _e1:"}));
}

}  // namespace
