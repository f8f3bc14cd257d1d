// What each directive writes, line by line at the expansion layer: the
// source lines, the output lines (CR LF added here) and the problems
// reported. Whole runs of the program are tested in tests/.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/expand_text.h"

namespace {

// Lines are held without their line ends, which check adds on both sides, so a source whose last
// line lacks one has to be a RawCase. Expected label numbers start at 1 in each case, since a case
// is a run of its own.
struct Case {
  const char* what;
  std::vector<std::string> source;
  std::vector<std::string> output;
  // Compared byte for byte. A report starts with CR LF CR and its line number and has no end of
  // its own, so two reports simply run together. Left empty, it asserts that the case reports
  // nothing.
  std::string problems = "";  // the reports
};

// The end goes after the last line as well, so the result is either empty or made of complete
// lines.
std::string joined(const std::vector<std::string>& text, const char* end) {
  std::string out;
  for (const std::string& line : text) out += line + end;
  return out;
}

// The line loop's fast path for directive lines (the quick test, then
// expandPlainLineAt) writes what expandLine does, with a label prefix too.
void expectSameQuickly(const std::string& source, const std::string& what) {
  // The first option picks the quick path and the second is the label prefix. No expected text is
  // involved: the two ways only have to agree, so this also serves sources too large or too random
  // to spell out.
  ExpandedText quick = expandTextBy(source, {true, ""});
  ExpandedText whole = expandText(source);
  EXPECT_EQ(quick.output, whole.output) << what;
  EXPECT_EQ(quick.errors, whole.errors) << what;
  EXPECT_EQ(quick.report, whole.report) << what;
  // A prefix sets mostFilledPlainly to 0, so this second pair covers directive lines that may not
  // be filled in at the cursor, which the first pair, without a prefix, does not reach.
  ExpandedText quickPrefixed = expandTextBy(source, {true, "..@7"});
  ExpandedText wholePrefixed = expandTextBy(source, {false, "..@7"});
  EXPECT_EQ(quickPrefixed.output, wholePrefixed.output) << what;
  EXPECT_EQ(quickPrefixed.errors, wholePrefixed.errors) << what;
}

// The literal texts are checked against the long way. The last step then ties the quick path to
// the same result, so one table covers both.
void check(const Case& c) {
  std::string source = joined(c.source, "\n");
  ExpandedText run = expandText(source);
  EXPECT_EQ(run.output, joined(c.output, "\r\n")) << c.what;
  EXPECT_EQ(run.errors, c.problems) << c.what;
  expectSameQuickly(source, c.what);
}

// An .IF draws one number for its end label _e and its first false label _f, and jumps on the
// inverse condition, so ",Z" gives jnz. .ELSEIF and .ELSE jump to _e, place the pending _f at the
// line's start and draw the next number. .ENDIF places the pending _f and then _e, both with the
// directive's indent, even where nothing jumps to them.
TEST(Expand, IfStructure) {
  // In the case with .ELSEIF after .ELSE, .IF takes 1 and writes jnz _f1, .ELSE writes jmp _e1 and
  // _f1: and makes _f2 pending, .ELSEIF writes jmp _e1, _f2:, its instruction and jnc _f3, and
  // .ENDIF closes with _f3: and _e1:. A misplaced directive still gets its echo line but leaves
  // the stack alone, so the .LEND after the stray .ENDIF closes its loop normally.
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
      // Long enough that the lines are appended one by one, not filled in
      // at once: the same bytes either way.
      {"a directive line of 20,000 bytes",
       {"  .IF <" + std::string(20000, 'x') + ">,NC", "  .ELSEIF " + std::string(20000, 'y'),
        "  .ENDIF"},
       {";  .IF <" + std::string(20000, 'x') + ">,NC", "  " + std::string(20000, 'x'), "  jc\t_f1",
        ";  .ELSEIF " + std::string(20000, 'y'), "  jmp\t_e1",
        "_f1:", "  " + std::string(20000, 'y'), ";  .ENDIF", "  _f2:", "  _e1:"}},
  };
  for (const Case& c : cases) check(c);
}

// An opener's condition leaves the loop on its inverse and a closer's condition jumps back on its
// inverse, so ".WEND ,Z" repeats with jnz until Z holds. .BREAK and .CNTNU jump on the condition
// as written. .BREAK goes to the end of the nearest loop or switch, while .CNTNU passes over a
// switch to the loop around it.
TEST(Expand, Loops) {
  // Structures of different kinds share one run of numbers: in the .BREAK case the loop is 1 and
  // the .IF inside it 2, so .BREAK jumps to _e1 and .ENDIF places _f2: and _e2:. In plain messages
  // a misplaced .WEND is called .LEND.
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

// A .CASE places the pending _f label, compares, and jumps to a newly drawn one when the values
// differ. .SWEND places an _f label when the last entry was a .CASE, whose jne needs a target;
// after .DEFAULT, or with no entry, it writes just _e. No jump is written at the end of a case's
// body, so without a .BREAK it runs on into the next compare.
TEST(Expand, Switch) {
  // In the nested case the outer switch takes 1 and its .CASE 1 jumps to _f2. The inner switch
  // uses 3 and 4, yet the outer .CASE 3 still places _f2: and compares with al, because operand
  // and pending label are kept per open switch. A .CASE rejected because an .IF is open likewise
  // leaves the pending _f2 for the final .SWEND.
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

// Line starts the quick test and the sixteen-byte scans decide, at the
// lengths where they change how they look: indents past sixteen bytes,
// blanks that fill a scan exactly, conditions and words of many letters,
// labels of every class of letter, and last lines without a line end.
TEST(Expand, LineStartsAtEveryLength) {
  struct RawCase {
    const char* what;
    std::string source;
    std::string output;
  };
  // The lengths sit around sixteen: ".IF" and 13 blanks make 16 bytes, so the operand starts at
  // the first byte past them; after 15 blanks the next byte is the last of sixteen; 16 blanks
  // leave a scan nothing else to see.
  const std::string b13(13, ' '), b15(15, ' '), b16(16, ' '), b20(20, ' '), t16(16, '\t');
  // Holds both ends of each letter and digit range and the signs _ ? $ @, where a range test that
  // is off by one would show. At 60 bytes it also runs through several sixteen-byte scans.
  const std::string labelLetters = "zap_?$@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxy09";
  // An ordinary last line without a line end stays without one, but a directive's echo line gets
  // CR LF because generated lines follow it, as the vertical tab case shows. That case also shows
  // that the tab does not become part of the jump's mnemonic.
  const RawCase cases[] = {
      {"a directive indented by 20 blanks", b20 + ".IF ,Z\n" + b20 + ".ENDIF\n",
       ";" + b20 + ".IF ,Z\r\n" + b20 + "jnz\t_f1\r\n;" + b20 + ".ENDIF\r\n" + b20 + "_f1:\r\n" +
           b20 + "_e1:\r\n"},
      {"a directive indented by 16 TABs", t16 + ".BREAK\n", ";" + t16 + ".BREAK\r\n"},
      {"13 blanks before the operand", ".IF" + b13 + "<cmp ax,bx>,E\n",
       ";.IF" + b13 + "<cmp ax,bx>,E\r\ncmp ax,bx\r\njne\t_f1\r\n"},
      {"15 blanks before the operand", ".IF" + b15 + "<cmp ax,bx>,E\n",
       ";.IF" + b15 + "<cmp ax,bx>,E\r\ncmp ax,bx\r\njne\t_f1\r\n"},
      {"15 blanks before the comma", ".IF <cmp ax,bx>" + b15 + ",Z\n",
       ";.IF <cmp ax,bx>" + b15 + ",Z\r\ncmp ax,bx\r\njnz\t_f1\r\n"},
      {"16 blanks before a comment", b16 + ";ENDIF\n", b16 + ";ENDIF\r\n"},
      // No blank follows the keyword: an ordinary line.
      {"20 blanks, a keyword, no line end", b20 + ".ENDIF", b20 + ".ENDIF"},
      {"an operand on the next line is no operand", ".IF\n<x>\n.ENDIF\n",
       ";.IF\r\n<x>\r\n;.ENDIF\r\n_f1:\r\n_e1:\r\n"},
      {"a condition of 17 letters", ".IF ,ABCDEFGHIJKLMNOPQ\n",
       ";.IF ,ABCDEFGHIJKLMNOPQ\r\njnabcdefghijklmnopq\t_f1\r\n"},
      {"a keyword run on into more letters", ".IFABCDEFGH ,Z\n", ".IFABCDEFGH ,Z\r\n"},
      {"a label of every label letter", labelLetters + ": .IF ,Z\n",
       labelLetters + ":\r\n; .IF ,Z\r\n jnz\t_f1\r\n"},
      {"a short label", "zap: .IF ,Z\n", "zap:\r\n; .IF ,Z\r\n jnz\t_f1\r\n"},
      {"a switch after a switch places no stray label",
       ".SWITCH al\n.CASE 1\n.SWEND\n.SWITCH bl\n.SWEND\n",
       ";.SWITCH al\r\n;switch arguement = al\r\n;.CASE 1\r\n_f1:\r\ncmp\tal, 1\r\njne\t_f2\r\n"
       ";.SWEND\r\n_f2:\r\n_e1:\r\n;.SWITCH bl\r\n;switch arguement = bl\r\n;.SWEND\r\n_e3:\r\n"},
      {"a last line ending in a vertical tab", "nop\n.IF ,Z\x0b",
       "nop\r\n;.IF ,Z\x0b\r\njnz\t_f1\r\n"},
  };
  for (const RawCase& c : cases) {
    // Several of these sources leave structures open or misplace a directive. The reports that
    // causes are not compared with a literal, just between the two paths by the next call.
    EXPECT_EQ(expandText(c.source).output, c.output) << c.what;
    expectSameQuickly(c.source, c.what);
  }
}

// Generated sources of directive lines in every shape the fast path tells
// apart: indents of every length, each keyword and some near misses, both
// operand forms with quotes and commas, conditions of every length (the
// parity and negated ones among them), operands past the fixed copies,
// misplaced directives, labels and plain lines between, and a last line
// without a line end.
TEST(Expand, QuickTestPathOnGeneratedSources) {
  const std::vector<std::string> indents = {"",
                                            " ",
                                            "\t",
                                            "    ",
                                            "\t\t\t",
                                            std::string(15, ' '),
                                            std::string(16, ' '),
                                            std::string(40, ' '),
                                            std::string(17, '\t')};
  // The last four are the near misses. Nothing here says how a spelling should be treated, only
  // that both paths must treat it alike.
  const std::vector<std::string> keywords = {".IF",      ".ELSEIF", ".ELSE",   ".ENDIF", ".WHILE",
                                             ".REPEAT",  ".LOOP",   ".BREAK",  ".CNTNU", ".WEND",
                                             ".UNTIL",   ".LEND",   ".SWITCH", ".CASE",  ".SWEND",
                                             ".DEFAULT", ".IFX",    ".if",     ".END",   "."};
  const std::string longText(70, 'x'), longerText(300, 'y');
  // Among these are a closing bracket and a comma inside quotes, which must not end the operand
  // early, a condition that is just the negating N, and conditions whose mnemonics are longer than
  // eight bytes both as written and inverted.
  const std::vector<std::string> operands = {"",
                                             "ax",
                                             "<cmp al,'>'>,E",
                                             "<cmp ax,bx>,NZ",
                                             "call f,NC",
                                             ",Z",
                                             ",PE",
                                             ",PO",
                                             ",N",
                                             ",ABCDEFGHI",
                                             ",NABCDEFGHIJ",
                                             ",Cx y",
                                             "\"a,b\",C",
                                             "'q' ; c",
                                             "<x> ; c,Z",
                                             "<unclosed,Z",
                                             longText + ",A",
                                             "<" + longerText + ">,BE",
                                             "dl ; " + longText};
  const std::vector<std::string> others = {"nop", "lbl: .IF ,Z", "l2:: .ENDIF", "; .IF", ""};
  // The fixed seed lets a failing round come back when the same build is run again.
  std::mt19937 random(24);
  // The generator is captured by reference so that a pick moves on the one sequence the loop below
  // also draws from. The list must not be empty, as its size is the divisor.
  auto pick = [&random](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  for (int round = 0; round < 300; ++round) {
    std::string source;
    int lines = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < lines; ++i) {
      // About one line in eight is not a bare directive. Openers and closers are drawn without
      // regard to nesting, so misplaced directives and structures left open come up by themselves.
      if (random() % 8 == 0) {
        source += pick(others);
      } else {
        source += pick(indents) + pick(keywords);
        std::string operand = pick(operands);
        // An operand is always set off by a blank or a TAB. Without one, the separator is left out
        // about half the time, so that the keyword also stands directly before the line end or the
        // end of the input.
        if (!operand.empty() || random() % 2) source += random() % 3 ? " " : "\t";
        source += operand;
      }
      // Lines before the last need their line end to stay separate; the last one goes without it
      // about one time in four.
      if (i + 1 < lines || random() % 4) source += '\n';
    }
    expectSameQuickly(source, source);
    // EXPECT failures do not stop the test, and the failure message holds the whole source, so the
    // loop ends at the first round that differs.
    if (::testing::Test::HasFailure()) break;
  }
}

// The quick path leaves to the long way what would have it call out: the
// stack and the switches' stores growing, at every block boundary of the
// stack, with directives that draw numbers at each level.
TEST(Expand, QuickTestPathWhereTheStackGrows) {
  struct Nesting {
    const char* open;
    const char* inner;  // at each level, after the opener
    const char* close;
  };
  // The inner directives fit the structure just opened, so they are accepted at every level. The
  // two switches differ in operand length, 2 bytes against 24, so the store of operands grows at
  // different levels.
  const Nesting nestings[] = {
      {".IF ,Z", ".ELSEIF ,NC", ".ENDIF"},
      {".WHILE <cmp ax,bx>,NE", ".BREAK ,C", ".WEND"},
      {".REPEAT", ".CNTNU", ".UNTIL ,Z"},
      {".SWITCH al", ".CASE 1", ".SWEND"},
      {".SWITCH some_long_operand_name+4", ".DEFAULT", ".SWEND"},
  };
  for (const Nesting& n : nestings) {
    std::string source;
    // The indent runs from 0 to 19 blanks, so four levels in twenty take the long indent while the
    // stack grows.
    for (int level = 0; level < 1100; ++level)
      source += std::string(level % 20, ' ') + n.open + "\n " + n.inner + "\n";
    // Closers come after all the openers, so the depth really reaches 1100 and then shrinks
    // through the same block boundaries.
    for (int level = 0; level < 1100; ++level) source += std::string(" ") + n.close + "\n";
    expectSameQuickly(source, n.open);
  }
}

// The quick path writes label numbers past eight digits as the long way
// does: across the carries into eight and nine digits, with labelled lines
// (which take the long way) among them.
TEST(Expand, QuickTestPathPastEightDigitLabels) {
  // A round draws at least eight numbers: one each for .IF, .ELSEIF, .ELSE, .WHILE, .REPEAT,
  // .SWITCH, .CASE and the labelled .IF. Twelve rounds draw 96 or more, enough to pass the carry
  // 50 numbers after the start; far fewer rounds would not get there.
  std::string round =
      " .IF ,Z\n .ELSEIF ,C\n .ELSE\n .ENDIF\n .WHILE ,NE\n .BREAK\n .CNTNU ,Z\n .WEND\n"
      " .REPEAT\n .UNTIL ,NC\n .SWITCH al\n .CASE 1\n .DEFAULT\n .SWEND\n"
      "here: .IF ,Z\n .ENDIF\n";
  std::string source;
  for (int i = 0; i < 12; ++i) source += round;
  // 9999950 + 50 is 10000000, the first number of eight digits, and 99999950 + 50 is 100000000,
  // the first of nine. The second carry is where mostFilledPlainly drops to 0 in mid-run.
  for (int64_t last : {int64_t{9999950}, int64_t{99999950}}) {
    ExpandedText quick = expandTextBy(source, {true, "", last});
    ExpandedText whole = expandTextBy(source, {false, "", last});
    EXPECT_EQ(quick.output, whole.output) << last;
    // The first number of a digit more is among them.
    EXPECT_NE(whole.output.find(std::to_string(last + 50)), std::string::npos) << last;
  }
}

// No assembler takes an EQU without its label on the same line: a label
// before EQU (any case, then a blank) stays where it is.
TEST(Expand, ALabelBeforeEquStays) {
  struct RawCase {
    std::string source;
    std::string output;
  };
  // Forty letters put the colon and the EQU well past the first sixteen bytes of the line.
  const std::string longLabel(40, 'l');
  // A line end after EQU counts like a blank, while "equal" goes on with a letter, so its label is
  // split off. The word is looked for after the colon, which is why a label that is itself named
  // equ is split like others.
  const RawCase cases[] = {
      {"len: equ $-msg\n", "len: equ $-msg\r\n"},
      {"len:\tEQU\t5\n", "len:\tEQU\t5\r\n"},
      {"len:: Equ 5", "len:: Equ 5"},
      {longLabel + ": equ 5\n", longLabel + ": equ 5\r\n"},
      {"len: equal 5\n", "len:\r\n equal 5\r\n"},  // not an EQU
      {"len: equ\n", "len: equ\r\n"},
      {"len: .IF ,Z\n", "len:\r\n; .IF ,Z\r\n jnz\t_f1\r\n"},
      {"equ: nop\n", "equ:\r\n nop\r\n"},
  };
  for (const RawCase& c : cases) EXPECT_EQ(expandText(c.source).output, c.output) << c.source;
}

}  // namespace
