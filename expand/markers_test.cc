// The %line markers of --line-markers and the tool messages of
// --messages=gnu, line by line at the expansion layer: the source, and the
// exact output lines (CR LF added here) or messages. How NASM and YASM read
// the markers is checked with the assemblers themselves by
// release/tests/line_markers_test.sh; doc/line-markers.md gives the scheme.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expand/expand.h"
#include "tests/support/expand_text.h"

namespace {

// Puts the end after every line, the last one too, so a joined source always closes its final
// line; a test of an unclosed last line has to write its text out.
std::string joined(const std::vector<std::string>& text, const char* end) {
  std::string out;
  for (const std::string& line : text) out += line + end;
  return out;
}

ExpansionOptions markersOn() {
  ExpansionOptions o;
  o.lineMarkers = true;
  return o;
}

struct MarkerCase {
  const char* what;
  std::vector<std::string> source;
  std::vector<std::string> output;
};

TEST(LineMarkers, StandOnlyWhereTheNumberingChanges) {
  const MarkerCase cases[] = {
      {"a file of plain lines gets one marker, at the top",
       {"bits 16", "  mov ax, 1", "\tret", "", "; end", "x db 1"},
       {"%line 0+1 x.A", "bits 16", "  mov ax, 1", "\tret", "", "; end", "x db 1"}},
      {"a directive is numbered with its own line, and the next line counts on from it",
       {"nop", ".IF ,Z", "nop", ".ENDIF", "ret"},
       {"%line 0+1 x.A", "nop", "%line 2+0 x.A", ";.IF ,Z", "jnz\t_f1", "%line 2+1 x.A", "nop",
        "%line 4+0 x.A", ";.ENDIF", "_f1:", "_e1:", "%line 4+1 x.A", "ret"}},
      {"a directive on line 1",
       {".LOOP", ".LEND"},
       {"%line 1+0 x.A", ";.LOOP", "_b1:", "%line 2+0 x.A", ";.LEND", "jmp\t_b1", "_e1:"}},
      {"a moved label is numbered with its line",
       {"nop", "lbl: nop", "ret"},
       {"%line 0+1 x.A", "nop", "%line 2+0 x.A", "lbl:", " nop", "%line 2+1 x.A", "ret"}},
      {"a misplaced directive stays one line and is only counted",
       {"nop", ".ENDIF", "ret"},
       {"%line 0+1 x.A", "nop", ";.ENDIF", "ret"}},
      {"a misplaced directive after a label is two lines",
       {"nop", "l: .CASE 1", "ret"},
       {"%line 0+1 x.A", "nop", "%line 2+0 x.A", "l:", "; .CASE 1", "%line 2+1 x.A", "ret"}},
      {"a resync after %else",
       {"%if 1", "nop", "%else", "nop", "%endif"},
       {"%line 0+1 x.A", "%if 1", "nop", "%else", "%line 3+1 x.A", "nop", "%endif"}},
      {"a resync after %elifdef",
       {"%ifdef A", "nop", "%elifdef B", "nop", "%endif"},
       {"%line 0+1 x.A", "%ifdef A", "nop", "%elifdef B", "%line 3+1 x.A", "nop", "%endif"}},
      {"a resync after an indented %else, and after %endif",
       {"  %if 1", "  nop", "\t  %ELSE", "  nop", "  %endif", "  ret"},
       {"%line 0+1 x.A", "  %if 1", "  nop", "\t  %ELSE", "%line 3+1 x.A", "  nop", "  %endif",
        "%line 5+1 x.A", "  ret"}},
      {"a resync after %endrep",
       {"%rep 2", "nop", "%endrep", "ret"},
       {"%line 0+1 x.A", "%rep 2", "nop", "%endrep", "%line 3+1 x.A", "ret"}},
      {"a word that only starts like one is no block end",
       {"%elsewhere", "nop", "%endifx"},
       {"%line 0+1 x.A", "%elsewhere", "nop", "%endifx"}},
      {"no marker in a macro body, one after it",
       {"%macro m 0", ".IF ,Z", "lbl: nop", ".ENDIF", "%endmacro", "nop"},
       {"%line 0+1 x.A", "%macro m 0", ";.IF ,Z", "jnz\t_f1", "lbl:", " nop", ";.ENDIF",
        "_f1:", "_e1:", "%endmacro", "%line 5+1 x.A", "nop"}},
      {"%rmacro and %irmacro open a body too, and %endm closes it",
       {"%rmacro m 0", ".LOOP", "%endm", "%irmacro n 0", "l: nop", "%ENDM", "nop"},
       {"%line 0+1 x.A", "%rmacro m 0", ";.LOOP", "_b1:", "%endm", "%line 3+1 x.A", "%irmacro n 0",
        "l:", " nop", "%ENDM", "%line 6+1 x.A", "nop"}},
      {"a nested macro body ends at its outer %endmacro",
       {"%imacro m 0", "%macro n 0", "%endmacro", ".LOOP", "%endmacro", "nop"},
       {"%line 0+1 x.A", "%imacro m 0", "%macro n 0", "%endmacro", ";.LOOP", "_b1:", "%endmacro",
        "%line 5+1 x.A", "nop"}},
  };
  for (const MarkerCase& c : cases) {
    // Comparing the whole output also catches a marker too many, such as one before the misplaced
    // .ENDIF, which stays one line and leaves the count right.
    EXPECT_EQ(expandText(joined(c.source, "\n"), markersOn()).output, joined(c.output, "\r\n"))
        << c.what;
  }
}

TEST(LineMarkers, TakeTheNameAsGivenAndEdgesOfTheText) {
  // The name goes into the marker as it stands, slash and blank included, with no quotes around
  // it.
  EXPECT_EQ(expandText("nop\n", markersOn(), "src/my prog.A").output,
            "%line 0+1 src/my prog.A\r\nnop\r\n");
  // The marker before a directive that follows a 3 MB line.
  const std::string big = "db '" + std::string(3 << 20, 'x') + "'";
  // .ENDIF gets a marker of its own, 3+0, though the line before it was a directive too: a step of
  // 0 never carries the count on to the next source line.
  EXPECT_EQ(expandText(big + "\n.IF ,C\n.ENDIF\n", markersOn()).output,
            "%line 0+1 x.A\r\n" + big + "\r\n%line 2+0 x.A\r\n;.IF ,C\r\njnc\t_f1\r\n" +
                "%line 3+0 x.A\r\n;.ENDIF\r\n_f1:\r\n_e1:\r\n");
  // A last line without a line end, and a ^Z that ends a line early: no
  // marker may follow inside the output line they leave open.
  EXPECT_EQ(expandText("nop\nret", markersOn()).output, "%line 0+1 x.A\r\nnop\r\nret");
  // The ^Z leaves db 1 without a line end, so the .IF goes on in the same output line, where a
  // marker would not stand at a line's start. The \x1a escape stops at the dot, which is no hex
  // digit.
  EXPECT_EQ(expandText("db 1\x1a.IF ,Z\n", markersOn()).output,
            "%line 0+1 x.A\r\ndb 1;.IF ,Z\r\njnz\t_f1\r\n");
  // Without the option: no marker at all.
  EXPECT_EQ(expandText("nop\n.IF ,Z\n").output, "nop\r\n;.IF ,Z\r\njnz\t_f1\r\n");
}

ExpansionOptions gnuMessages(bool warnings = false) {
  ExpansionOptions o;
  o.messages = MessageStyle::Gnu;
  o.warnings = warnings;
  return o;
}

struct MessageCase {
  const char* what;
  std::vector<std::string> source;
  std::string errors;
  int status;
};

TEST(GnuMessages, OneLineEachAtTheLineToFix) {
  const MessageCase cases[] = {
      {"a clean source says nothing", {".IF ,Z", ".ENDIF"}, "", 0},
      {"a misplaced directive at its line",
       {"nop", ".ENDIF", ".CASE 1"},
       "x.A:2: error: .ENDIF w/o .IF\nx.A:3: error: .CASE w/o .SWITCH\n",
       2},
      {"structures left open at the lines that opened them, innermost first",
       {".WHILE", "nop", "  .IF ,Z", ".SWITCH al", ".SWEND"},
       "x.A:3: error: .IF never closed (nest level 2); expecting to write jump target _e2: or "
       "_f2:\n"
       "x.A:1: error: .WHILE never closed (nest level 1); expecting to write jump target _e1: or "
       "_f1:\n",
       2},
      {"a loop opened by .REPEAT is named .REPEAT, as written",
       {".REPEAT"},
       "x.A:1: error: .REPEAT never closed (nest level 1); expecting to write jump target _e1: or "
       "_f1:\n",
       1},
  };
  for (const MessageCase& c : cases) {
    ExpandedText run = expandText(joined(c.source, "\n"), gnuMessages());
    EXPECT_EQ(run.errors, c.errors) << c.what;
    EXPECT_EQ(run.report, "") << c.what;  // nothing on standard output
    EXPECT_EQ(run.status, c.status) << c.what;
  }
}

TEST(GnuMessages, WarningsTooAndTheNameAsGiven) {
  ExpandedText run =
      expandText(".IF <cmp ax,bx>, E\n.ENDIF\n.ENDIF\n", gnuMessages(true), "sub dir/p.A");
  EXPECT_EQ(
      run.errors,
      "sub dir/p.A:1: warning: a blank after the comma drops the condition 'E'; write ',E' with "
      "no blank\n"
      "sub dir/p.A:3: error: .ENDIF w/o .IF\n");
  EXPECT_EQ(run.status, 1);  // a warning is no problem without -Werror
  // The same problems in the default form, for comparison of the counts.
  ExpandedText classic = expandText(".IF <cmp ax,bx>, E\n.ENDIF\n.ENDIF\n");
  // The default form gives the line number without the source name, and its text stops with no
  // line end. No warning is in it, as the options are left at their defaults.
  EXPECT_EQ(classic.errors, "\r\n\r3: .ENDIF w/o .IF");
  EXPECT_EQ(classic.status, 1);
}

}  // namespace
