// What each directive writes, run end to end in memory: the source lines, the
// output lines (CR LF added here) and the problems reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::string> source;
  std::vector<std::string> output;
  std::string problems = "";  // the reports, before the end-of-run blanking
};

std::string joined(const std::vector<std::string>& text, const char* end) {
  std::string out;
  for (const std::string& line : text) out += line + end;
  return out;
}

void check(const Case& c) {
  MemoryRun run = runOnText(joined(c.source, "\n"));
  EXPECT_EQ(run.output, joined(c.output, "\r\n")) << c.what;
  EXPECT_EQ(run.errorStream, c.problems + "\r             \r") << c.what;
}

TEST(Expand, IfStructure) {
  const Case cases[] = {
      {"keyword without a blank is an ordinary line", {".IFX y", ".ENDIF;"}, {".IFX y", ".ENDIF;"}},
      {"percent signs are copied",
       {"  .IF <and ax,%d>,Z", "db '100%s'", "  .ENDIF"},
       {";  .IF <and ax,%d>,Z", "  and ax,%d", "  jnz\t_f1", "db '100%s'", ";  .ENDIF",
        "  _f1:", "  _e1:"}},
      {"bare .IF still draws a number", {".IF", ".ENDIF"}, {";.IF", ";.ENDIF", "_f1:", "_e1:"}},
      {"condition only", {".IF ,Z", ".ENDIF"}, {";.IF ,Z", "jnz\t_f1", ";.ENDIF", "_f1:", "_e1:"}},
      {"instruction only",
       {".IF <or al,al>", ".ENDIF"},
       {";.IF <or al,al>", "or al,al", ";.ENDIF", "_f1:", "_e1:"}},
      {".ELSE and .ENDIF ignore their operands",
       {".IF ,Z", ".ELSE <x>,C", ".ENDIF <y>,C"},
       {";.IF ,Z", "jnz\t_f1", ";.ELSE <x>,C", "jmp\t_e1", "_f1:", ";.ENDIF <y>,C",
        "_f2:", "_e1:"}},
      {".ELSEIF after .ELSE is accepted",
       {" .IF ,Z", " .ELSE", " .ELSEIF x,C", " .ENDIF"},
       {"; .IF ,Z", " jnz\t_f1", "; .ELSE", " jmp\t_e1", "_f1:", "; .ELSEIF x,C", " jmp\t_e1",
        "_f2:", " x", " jnc\t_f3", "; .ENDIF", " _f3:", " _e1:"}},
      {".ENDIF with a loop innermost",
       {".IF", ".LOOP", ".ENDIF", ".LEND", ".ENDIF"},
       {";.IF", ";.LOOP", "_b2:", ";.ENDIF", ";.LEND", "jmp\t_b2", "_e2:", ";.ENDIF",
        "_f1:", "_e1:"},
       "\r\n\r3: .ENDIF w/o .IF"},
      {"misplaced .ELSEIF", {".ELSEIF x,Z"}, {";.ELSEIF x,Z"}, "\r\n\r1: .ELSEIF w/o .IF"},
  };
  for (const Case& c : cases) check(c);
}

TEST(Expand, Loops) {
  const Case cases[] = {
      {"bare opener and closer",
       {".REPEAT", ".UNTIL"},
       {";.REPEAT", "_b1:", ";.UNTIL", "jmp\t_b1", "_e1:"}},
      {"opener with instruction only",
       {".WHILE call f", ".WEND"},
       {";.WHILE call f", "_b1:", "call f", ";.WEND", "jmp\t_b1", "_e1:"}},
      {"opener with condition only",
       {".WHILE ,NZ", ".WEND"},
       {";.WHILE ,NZ", "_b1:", "jz\t_e1", ";.WEND", "jmp\t_b1", "_e1:"}},
      {"closer condition jumps back on the inverse",
       {".LOOP", ".WEND ,Z"},
       {";.LOOP", "_b1:", ";.WEND ,Z", "jnz\t_b1", "_e1:"}},
      {"any closer closes any loop",
       {".WHILE ,C", ".LEND", ".LOOP", ".UNTIL ,NC"},
       {";.WHILE ,C", "_b1:", "jnc\t_e1", ";.LEND", "jmp\t_b1", "_e1:", ";.LOOP",
        "_b2:", ";.UNTIL ,NC", "jc\t_b2", "_e2:"}},
      {".BREAK passes over an .IF",
       {".LOOP", ".IF ,Z", ".BREAK", ".ENDIF", ".LEND"},
       {";.LOOP", "_b1:", ";.IF ,Z", "jnz\t_f2", ";.BREAK", "jmp\t_e1", ";.ENDIF",
        "_f2:", "_e2:", ";.LEND", "jmp\t_b1", "_e1:"}},
      {".BREAK in a switch leaves the switch, .CNTNU goes to the loop",
       {".LOOP", ".SWITCH al", ".BREAK ,Z", ".CNTNU dec cx", ".SWEND", ".LEND"},
       {";.LOOP", "_b1:", ";.SWITCH al", ";switch arguement = al", ";.BREAK ,Z", "jz\t_e2",
        ";.CNTNU dec cx", "dec cx", "jmp\t_b1", ";.SWEND", "_e2:", ";.LEND", "jmp\t_b1", "_e1:"}},
      {".BREAK and .CNTNU with instruction and condition",
       {".LOOP", ".BREAK <cmp al,0>,E", ".CNTNU test al,NZ", ".LEND"},
       {";.LOOP", "_b1:", ";.BREAK <cmp al,0>,E", "cmp al,0", "je\t_e1", ";.CNTNU test al,NZ",
        "test al", "jnz\t_b1", ";.LEND", "jmp\t_b1", "_e1:"}},
      {"nothing to break or continue",
       {".BREAK", ".CNTNU", ".WEND"},
       {";.BREAK", ";.CNTNU", ";.WEND"},
       "\r\n\r1: .BREAK not within a .SWITCH/.LOOP structure\r\n\r2: .CNTNU w/ no .LOOP open"
       "\r\n\r3: .LEND w/ no .LOOP open"},
      {".CNTNU in a switch without a loop",
       {".SWITCH al", ".CNTNU", ".SWEND"},
       {";.SWITCH al", ";switch arguement = al", ";.CNTNU", ";.SWEND", "_e1:"},
       "\r\n\r2: .CNTNU w/ no .LOOP open"},
      {"closer while an .IF is open inside",
       {".LOOP", ".IF", ".LEND", ".ENDIF", ".LEND"},
       {";.LOOP", "_b1:", ";.IF", ";.LEND", ";.ENDIF", "_f2:", "_e2:", ";.LEND", "jmp\t_b1",
        "_e1:"},
       "\r\n\r3: .LEND w/ no .LOOP open"},
  };
  for (const Case& c : cases) check(c);
}

TEST(Expand, Switch) {
  const Case cases[] = {
      {"no operand",
       {".SWITCH", ".CASE 5", ".DEFAULT", ".SWEND"},
       {";.SWITCH", ";switch arguement = ", ";.CASE 5", "_f1:", "cmp\t, 5", "jne\t_f2", ";.DEFAULT",
        "_f2:", ";.SWEND", "_e1:"}},
      {"case without operand",
       {".SWITCH al", ".CASE", ".DEFAULT", ".SWEND"},
       {";.SWITCH al", ";switch arguement = al", ";.CASE", "_f1:", "cmp\tal, ", "jne\t_f2",
        ";.DEFAULT", "_f2:", ";.SWEND", "_e1:"}},
      {"a plain-form comment joins the operand",
       {".SWITCH al ; key", ".CASE 1", ".DEFAULT", ".SWEND"},
       {";.SWITCH al ; key", ";switch arguement = al ; key", ";.CASE 1", "_f1:", "cmp\tal ; key, 1",
        "jne\t_f2", ";.DEFAULT", "_f2:", ";.SWEND", "_e1:"}},
      {"the bracketed form keeps the operand alone",
       {".SWITCH <al> ; key", ".CASE 1", ".DEFAULT", ".SWEND"},
       {";.SWITCH <al> ; key", ";switch arguement = al", ";.CASE 1", "_f1:", "cmp\tal, 1",
        "jne\t_f2", ";.DEFAULT", "_f2:", ";.SWEND", "_e1:"}},
      {"case while a case body's .IF is open",
       {".SWITCH al", ".CASE 1", ".IF", ".CASE 2", ".DEFAULT", ".SWEND", ".ENDIF", ".SWEND"},
       {";.SWITCH al", ";switch arguement = al", ";.CASE 1", "_f1:", "cmp\tal, 1", "jne\t_f2",
        ";.IF", ";.CASE 2", ";.DEFAULT", ";.SWEND", ";.ENDIF", "_f3:", "_e3:", ";.SWEND",
        "_f2:", "_e1:"},
       "\r\n\r4: .CASE w/o .SWITCH\r\n\r5: .DEFAULT w/o .SWITCH\r\n\r6: .SWEND w/o opening "
       ".SWITCH"},
      {"a case after the default",
       {".SWITCH al", ".DEFAULT", ".CASE 1", ".SWEND"},
       {";.SWITCH al", ";switch arguement = al", ";.DEFAULT", "_f1:", ";.CASE 1",
        "_f2:", "cmp\tal, 1", "jne\t_f3", ";.SWEND", "_f3:", "_e1:"}},
      {"nested switches keep their operands",
       {".SWITCH al", ".CASE 1", ".SWITCH bl", ".CASE 2", ".SWEND", ".CASE 3", ".SWEND"},
       {";.SWITCH al", ";switch arguement = al",
        ";.CASE 1",    "_f1:",
        "cmp\tal, 1",  "jne\t_f2",
        ";.SWITCH bl", ";switch arguement = bl",
        ";.CASE 2",    "_f3:",
        "cmp\tbl, 2",  "jne\t_f4",
        ";.SWEND",     "_f4:",
        "_e3:",        ";.CASE 3",
        "_f2:",        "cmp\tal, 3",
        "jne\t_f5",    ";.SWEND",
        "_f5:",        "_e1:"}},
      {"switch without a case",
       {".SWITCH al", ".SWEND"},
       {";.SWITCH al", ";switch arguement = al", ";.SWEND", "_e1:"}},
      {"misplaced switch directives",
       {".CASE 1", ".DEFAULT", ".SWEND"},
       {";.CASE 1", ";.DEFAULT", ";.SWEND"},
       "\r\n\r1: .CASE w/o .SWITCH\r\n\r2: .DEFAULT w/o .SWITCH\r\n\r3: .SWEND w/o opening "
       ".SWITCH"},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
