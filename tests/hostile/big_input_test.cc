// Very large and very deep sources through the binary: exact output, true
// line numbers and label numbers past 16 bits, in bounded memory.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using BigInput = ScratchTest;

std::string num(long long n) {
  return std::to_string(n);
}

// The error stream of a run without problems: only progress counts (every
// 20 lines) and the final blanking text.
std::string quietErrorStream(long long lineCount) {
  std::string s;
  for (long long n = 20; n <= lineCount; n += 20) s += "\r" + num(n);
  return s + "\r             \r";
}

// A line of many blocks goes through a block at a time when its start shows
// it is no directive, so memory stays small however it begins; a directive
// line, or one whose label runs on for megabytes, is gathered whole.
TEST_F(BigInput, TenMegabyteLinesComeOutExactly) {
  std::string line(10 << 20, 'x');
  for (size_t i = 0; i < line.size(); i += 61) line[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    std::string source;
    std::string output;
    long boundMb;
  };
  const Case cases[] = {
      {"one 10 MB line", "  " + line + "\n", "  " + line + "\r\n", 8},
      {"one 10 MB line after a label", "start: " + line + "\n", "start:\r\n " + line + "\r\n", 8},
      {"one 10 MB line with CRs", "\t" + line + "\r\r\n", "\t" + line + "\r\n", 8},
      {"one 10 MB line without a line end", "\t" + line, "\t" + line, 8},
      {"one 10 MB line after a long word", "a_label_of_twenty_ch " + line + "\n",
       "a_label_of_twenty_ch " + line + "\r\n", 8},
      {"one 10 MB line after 20 blanks", std::string(20, ' ') + "db " + line + "\n",
       std::string(20, ' ') + "db " + line + "\r\n", 8},
      {"one 10 MB line after a dot word", ".data " + line + "\n", ".data " + line + "\r\n", 8},
      {"one 10 MB line after a long label", "a_label_of_twenty_ch: " + line + "\n",
       "a_label_of_twenty_ch:\r\n " + line + "\r\n", 8},
      {"one 10 MB label", "L" + line + ":\n", "L" + line + ":\r\n\r\n", 80},
  };
  for (const Case& c : cases) {
    writeFile(dir + "/x.A", c.source);
    BoundedRun run = runBounded(dir, {"x"});
    reportPeak(c.what, run);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.signal, 0) << c.what;
    EXPECT_TRUE(readFile(dir + "/x.ASM") == c.output) << c.what;
    EXPECT_EQ(run.errorStream, quietErrorStream(1)) << c.what;
    EXPECT_LT(run.peakRssKb, rssBoundKb(c.boundMb)) << c.what;
  }
}

// Lines at the edges of the 1 MiB read buffer and of the 1 MiB output buffer.
TEST_F(BigInput, LinesAtTheBufferEdges) {
  const size_t mib = 1 << 20;
  const std::string z(1, '\x1a');
  struct Case {
    const char* what;
    std::string source;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"^Z right after a full buffer", "db " + std::string(mib - 3, 'x') + z + "after\n",
       "db " + std::string(mib - 3, 'x') + "after\r\n", 0},
      {"a full buffer of carriage returns, then text", std::string(mib, '\r') + "abc\n", "abc\r\n",
       0},
      {"a label, a buffer of carriage returns, a directive",
       "lbl:" + std::string(mib, '\r') + " .IF ax,Z\n",
       "lbl:\r\n; .IF ax,Z\r\n ax\r\n jnz\t_f1\r\n", 1},
      {"a directive of more than half the output buffer",
       ".SWITCH " + std::string(600000, 'x') + "\n.CASE 1\n",
       ";.SWITCH " + std::string(600000, 'x') +
           "\r\n;switch arguement = " + std::string(600000, 'x') + "\r\n;.CASE 1\r\n_f1:\r\ncmp\t" +
           std::string(600000, 'x') + ", 1\r\njne\t_f2\r\n",
       1},
      {"an indent of more than half the output buffer", std::string(600000, ' ') + ".IF ,Z\n",
       ";" + std::string(600000, ' ') + ".IF ,Z\r\n" + std::string(600000, ' ') + "jnz\t_f1\r\n",
       1},
  };
  for (const Case& c : cases) {
    writeFile(dir + "/x.A", c.source);
    BoundedRun run = runBounded(dir, {"x"});
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_TRUE(readFile(dir + "/x.ASM") == c.output) << c.what;
  }
}

TEST_F(BigInput, TenMegabyteDirectiveKeepsItsWholeOperand) {
  std::string operand(10 << 20, 'q');
  operand[0] = '<';
  operand[operand.size() / 2] = ',';  // inside the brackets: part of the instruction
  operand += ">,NC";
  writeFile(dir + "/x.A", " .IF " + operand + "\n .ENDIF\n");
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("a 10 MB directive line", run);
  EXPECT_EQ(run.status, 0);
  std::string instruction = operand.substr(1, operand.size() - 5);
  std::string expected =
      "; .IF " + operand + "\r\n " + instruction + "\r\n jc\t_f1\r\n; .ENDIF\r\n _f1:\r\n _e1:\r\n";
  EXPECT_TRUE(readFile(dir + "/x.ASM") == expected);
  EXPECT_LT(run.peakRssKb, rssBoundKb(80));
}

// The three kinds of structure in turn, 100,000 deep, a .BREAK and a .CNTNU
// at the bottom, then all closed again. Each opener draws the next label
// number, so the structure at depth d is numbered d.
TEST_F(BigInput, HundredThousandNestedStructures) {
  constexpr long long kDepth = 100000;
  auto kindAt = [](long long d) { return (d - 1) % 3; };  // 0 .IF, 1 .WHILE, 2 .SWITCH
  std::string source, expected;
  for (long long d = 1; d <= kDepth; ++d) {
    switch (kindAt(d)) {
      case 0:
        source += " .IF ,Z\n";
        expected += "; .IF ,Z\r\n jnz\t_f" + num(d) + "\r\n";
        break;
      case 1:
        source += " .WHILE ,NZ\n";
        expected += "; .WHILE ,NZ\r\n _b" + num(d) + ":\r\n jz\t_e" + num(d) + "\r\n";
        break;
      default:
        source += " .SWITCH al\n";
        expected += "; .SWITCH al\r\n; switch arguement = al\r\n";
    }
  }
  // Depth 100,000 is an .IF inside a .SWITCH (99,999) inside a .WHILE (99,998).
  ASSERT_EQ(kindAt(kDepth), 0);
  source += " .BREAK\n .CNTNU ,C\n";
  expected += "; .BREAK\r\n jmp\t_e99999\r\n; .CNTNU ,C\r\n jc\t_b99998\r\n";
  for (long long d = kDepth; d >= 1; --d) {
    switch (kindAt(d)) {
      case 0:
        source += " .ENDIF\n";
        expected += "; .ENDIF\r\n _f" + num(d) + ":\r\n _e" + num(d) + ":\r\n";
        break;
      case 1:
        source += " .WEND\n";
        expected += "; .WEND\r\n jmp\t_b" + num(d) + "\r\n _e" + num(d) + ":\r\n";
        break;
      default:
        source += " .SWEND\n";
        expected += "; .SWEND\r\n _e" + num(d) + ":\r\n";
    }
  }
  writeFile(dir + "/x.A", source);
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("100,000 nested structures", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput, "\r\n");
  EXPECT_EQ(run.errorStream, quietErrorStream(2 * kDepth + 2));
  EXPECT_TRUE(readFile(dir + "/x.ASM") == expected);
  EXPECT_LT(run.peakRssKb, rssBoundKb(40));
}

// Left open, the same depth is reported innermost first, every level once.
TEST_F(BigInput, HundredThousandOpenStructuresAreAllReported) {
  constexpr long long kDepth = 100000;
  std::string source;
  for (long long d = 1; d <= kDepth; ++d) source += d % 2 ? " .REPEAT\n" : " .IF ax,E\n";
  writeFile(dir + "/x.A", source);
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("100,000 structures left open", run);
  EXPECT_EQ(run.status, 255);
  std::string report, reports;
  for (long long d = kDepth; d >= 1; --d) {
    report += std::string("Open ") + (d % 2 ? ".WHILE" : ".IF") + " at nest level " + num(d) +
              ". Expecting to write jump target _e" + num(d) + ": or _f" + num(d) + ":";
    reports += "\r\n\r100000: ";
  }
  EXPECT_TRUE(run.standardOutput == report + "\r\n");
  std::string progress = quietErrorStream(kDepth);
  progress.resize(progress.size() - 15);  // the blanking text comes after the reports
  EXPECT_TRUE(run.errorStream == progress + reports + "\r             \r");
  EXPECT_LT(run.peakRssKb, rssBoundKb(40));
}

// 200,000 structures one after another: label numbers run far past 32767 and
// are written in plain decimal.
// Many .BREAK and .CNTNU lines under a deep pile of if-structures: each finds
// its loop without walking the pile, so the run stays well inside the CPU
// limit that a walk per line (about 10^11 steps here) would exceed.
TEST_F(BigInput, BreaksUnderDeepIfStructuresFindTheirLoopAtOnce) {
  constexpr long long kDepth = 100000;
  constexpr long long kJumps = 1000000;
  std::string source = ".LOOP\n";
  for (long long d = 0; d < kDepth; ++d) source += ".IF\n";
  for (long long j = 0; j < kJumps; ++j) source += j % 2 ? ".CNTNU\n" : ".BREAK\n";
  for (long long d = 0; d < kDepth; ++d) source += ".ENDIF\n";
  source += ".LEND\n";
  writeFile(dir + "/x.A", source);
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("1,000,000 jumps under 100,000 if-structures", run);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  std::string output = readFile(dir + "/x.ASM");
  size_t breaks = 0, continues = 0;
  for (size_t at = 0; (at = output.find(";.BREAK\r\njmp\t_e1\r\n", at)) != std::string::npos; ++at)
    ++breaks;
  for (size_t at = 0; (at = output.find(";.CNTNU\r\njmp\t_b1\r\n", at)) != std::string::npos; ++at)
    ++continues;
  EXPECT_EQ(breaks, static_cast<size_t>(kJumps / 2));
  EXPECT_EQ(continues, static_cast<size_t>(kJumps / 2));
}

TEST_F(BigInput, TwoHundredThousandStructuresInARow) {
  constexpr long long kCount = 200000;
  std::string source, expected;
  for (long long n = 1; n <= kCount; ++n) {
    source += "\t.IF ,Z\r\n\t.ENDIF\r\n";
    expected += ";\t.IF ,Z\r\n\tjnz\t_f" + num(n) + "\r\n;\t.ENDIF\r\n\t_f" + num(n) + ":\r\n\t_e" +
                num(n) + ":\r\n";
  }
  writeFile(dir + "/x.A", source);
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("200,000 structures in a row", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorStream, quietErrorStream(2 * kCount));
  std::string output = readFile(dir + "/x.ASM");
  EXPECT_NE(output.find("\tjnz\t_f32768\r\n"), std::string::npos);
  EXPECT_NE(output.find("\t_e200000:\r\n"), std::string::npos);
  EXPECT_TRUE(output == expected);
  EXPECT_LT(run.peakRssKb, rssBoundKb(20));
}

// Problem reports carry the true line number however far in, and the status
// is their count held at 255: never wrapped to a small number or to 0.
TEST_F(BigInput, ProblemCountsAndLineNumbers) {
  struct Case {
    long long ordinaryLinesFirst;
    long long problems;
    int status;
  };
  const Case cases[] = {
      {40000, 1, 1}, {70000, 2, 2}, {0, 254, 254}, {0, 255, 255},
      {0, 256, 255}, {0, 300, 255}, {5, 511, 255}, {0, 70000, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ordinary lines " + num(c.ordinaryLinesFirst) + ", problems " + num(c.problems));
    std::string source;
    for (long long i = 0; i < c.ordinaryLinesFirst; ++i) source += "  nop\n";
    for (long long i = 0; i < c.problems; ++i) source += "  .ENDIF\n";
    writeFile(dir + "/x.A", source);
    BoundedRun run = runBounded(dir, {"x"});
    EXPECT_EQ(run.status, c.status);
    std::string first = "\r\n\r" + num(c.ordinaryLinesFirst + 1) + ": .ENDIF w/o .IF";
    std::string last = "\r\n\r" + num(c.ordinaryLinesFirst + c.problems) + ": .ENDIF w/o .IF";
    EXPECT_NE(run.errorStream.find(first), std::string::npos);
    EXPECT_NE(run.errorStream.find(last + "\r             \r"), std::string::npos);
  }
}

// Lines ended by carriage returns alone are one line, however long, with the
// carriage returns dropped and no line end added; a directive inside is text.
TEST_F(BigInput, CarriageReturnOnlyLineEndsReadAsOneLine) {
  std::string source, expected;
  for (int i = 1; source.size() < (3u << 20); ++i) {
    std::string line = i % 7 ? "  mov ax," + num(i) : "  .IF ax,Z";
    source += line + "\r";
    expected += line;
  }
  writeFile(dir + "/x.A", source);
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("3 MB of CR-only line ends", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(readFile(dir + "/x.ASM") == expected);
  EXPECT_EQ(run.errorStream, quietErrorStream(1));
  EXPECT_LT(run.peakRssKb, rssBoundKb(30));
}

}  // namespace
