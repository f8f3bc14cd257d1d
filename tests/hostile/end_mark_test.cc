// A ^Z (26) anywhere in a source read from a file: it is consumed, ends the
// line it is in, and ends the whole input when it comes before anything else
// of a line (carriage returns do not count as anything).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using EndMark = ScratchTest;

// Ordinary text as the output file holds it: no CR of the source's own, a CR
// before every LF.
std::string asWritten(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// True when nothing but carriage returns stands between the last line feed
// before p (or the start) and p.
bool atLineStart(const std::string& s, size_t p) {
  while (p > 0 && s[p - 1] == '\r') --p;
  return p == 0 || s[p - 1] == '\n';
}

TEST_F(EndMark, InEveryPositionOfOrdinaryText) {
  const std::string sources[] = {
      "  mov ax,1\n\tnop ; \xe9\xff\n  ret",
      "\tcall far ptr x\r\n  int 21h\r\n\r\n  db 'x',0\r\n",
      "a\n\r\n\rb\r\n",
  };
  for (const std::string& s : sources) {
    for (size_t p = 0; p <= s.size(); ++p) {
      SCOPED_TRACE("source #" + std::to_string(&s - sources) + ", ^Z at " + std::to_string(p));
      writeFile(dir + "/x.A", s.substr(0, p) + '\x1a' + s.substr(p));
      BoundedRun run = runBounded(dir, {"x"});
      ASSERT_EQ(run.status, 0);
      // Ordinary lines come out as they went in, so a line cut in two by the
      // mark still shows whole; a mark at a line start drops the rest.
      std::string kept = atLineStart(s, p) ? s.substr(0, p) : s;
      ASSERT_EQ(readFile(dir + "/x.ASM"), asWritten(kept));
    }
  }
}

TEST_F(EndMark, AroundDirectives) {
  struct Case {
    const char* name;
    std::string source;
    std::string output;
    std::string errors;  // what comes between the progress counts and the blanking text
    std::string standardOutput;
    int status;
  };
  const Case cases[] = {
      {"mid-line: the rest is a line of its own, counted", "  nop\x1a  .ENDIF\n",
       "  nop;  .ENDIF\r\n", "\r\n\r2: .ENDIF w/o .IF", "\r\n", 1},
      {"at the start: nothing is read", "\x1a  .ENDIF\n", "", "", "\r\n", 0},
      {"right after a line end: the input ends there", "  .IF ax,Z\n\x1a  .ENDIF\n",
       ";  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n",
       "\r\n\r1: ", "Open .IF at nest level 1. Expecting to write jump target _e1: or _f1:\r\n", 1},
      {"ending a directive: its echo still gets a line end", "  .IF ax,Z\x1a\n  .ENDIF\n",
       ";  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n\r\n;  .ENDIF\r\n  _f1:\r\n  _e1:\r\n", "", "\r\n", 0},
      {"at the very end", "  .WHILE\n  .WEND\n\x1a",
       ";  .WHILE\r\n  _b1:\r\n;  .WEND\r\n  jmp\t_b1\r\n  _e1:\r\n", "", "\r\n", 0},
      {"after carriage returns only", "  nop\r\n\r\r\x1a  .ENDIF\n", "  nop\r\n", "", "\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/x.A", c.source);
    BoundedRun run = runBounded(dir, {"x"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(readFile(dir + "/x.ASM"), c.output);
    EXPECT_EQ(run.errorStream, c.errors + "\r             \r");
    EXPECT_EQ(run.standardOutput, c.standardOutput);
  }
}

}  // namespace
