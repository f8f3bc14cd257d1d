// The warnings: source fragments and the warnings a user should see for them,
// "line: text", and fragments that must stay silent. Each fragment goes
// through the run's own expansion, so the nesting stack the warnings see is
// the one vorka keeps.
#include "expand/warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expand/expand.h"
#include "tests/support/test_support.h"

namespace {

// What a run with warnings makes of a source: the warnings, with their
// ranges and fixes, and the output.
struct Warned {
  std::vector<Diagnostic> warnings;
  std::string output;
};

// Warns and expands each line in turn, as a run with warnings does; the
// last line has no line end when lastLineEnds is false.
Warned warn(const std::vector<std::string>& source, bool lastLineEnds = true) {
  Sink output, report, errors;
  Expansion x;
  x.output = &output;
  x.report = &report;
  x.errors = &errors;
  WarningState state;
  Warned w;
  for (size_t i = 0; i < source.size(); ++i) {
    std::string text = source[i];
    if (i + 1 < source.size() || lastLineEnds) text += '\n';
    std::string_view line = padded(text);
    LabelSplit split = splitLabel(line);
    std::string_view rest = line.substr(split.restBegin);
    lineWarnings(state, static_cast<int64_t>(i + 1), line, split, recognizeDirective(rest), x.stack,
                 w.warnings);
    expandLine(x, static_cast<int64_t>(i + 1), line);
  }
  endOfInputWarnings(state, w.warnings);
  w.output.assign(output.bytes, output.size);
  releaseSink(output);
  releaseSink(report);
  releaseSink(errors);
  return w;
}

// The warnings as "line: text".
std::vector<std::string> warningsFor(const std::vector<std::string>& source,
                                     bool lastLineEnds = true) {
  std::vector<std::string> found;
  for (const Diagnostic& d : warn(source, lastLineEnds).warnings)
    found.push_back(std::to_string(d.line) + ": " + d.message);
  return found;
}

struct Case {
  const char* what;
  std::vector<std::string> source;
  std::vector<std::string> warnings;  // empty: the fragment is correct and stays silent
};

void check(const Case& c) {
  // Compares the whole list, so an extra warning, a missing one or another order fails too.
  EXPECT_EQ(warningsFor(c.source), c.warnings) << c.what;
}

// The letters after the comma are lost when a blank comes first, in the plain and the bracketed
// form alike. A blank before the comma does no harm in the bracketed form, because the letters
// still touch the comma.
TEST(Warnings, BlankAfterTheComma) {
  // For .IF <cmp ax,bx>, E the tail after the comma is ' E', with letters from 1 to 2, so the text
  // names E. The silent .UNTIL , ; forever has no letters and no instruction to advise on. In
  // .CASE 9 ; tab, or so the semicolon ends switchOperandWarnings before the comma is looked at.
  const Case cases[] = {
      {"bracketed .IF",
       {".IF <cmp ax,bx>, E", ".ENDIF"},
       {"1: a blank after the comma drops the condition 'E'; write ',E' with no blank"}},
      {"plain loop opener, a TAB after the comma",
       {"  .WHILE dec cx,\tNZ", "  .WEND"},
       {"1: a blank after the comma drops the condition 'NZ'; write ',NZ' with no blank"}},
      {"closer and .BREAK",
       {".REPEAT", ".BREAK , C", ".UNTIL <or al,al>,  Z"},
       {"2: a blank after the comma drops the condition 'C'; write ',C' with no blank",
        "3: a blank after the comma drops the condition 'Z'; write ',Z' with no blank"}},
      {"no blank", {".IF <cmp ax,bx>,E", ".ENDIF", ".WHILE dec cx,NZ", ".WEND"}, {}},
      {"blanks before the comma are fine", {".IF <cmp ax,bx> ,E", ".ENDIF"}, {}},
      {"a comment after a bare comma", {".REPEAT", ".UNTIL , ; forever", ""}, {}},
      {"commas inside the brackets", {".IF <cmp word ptr [bx], 1>,E", ".ENDIF"}, {}},
      {"a comma in the comment of a plain .CASE",
       {".SWITCH al", ".CASE 9 ; tab, or so", ".SWEND"},
       {}},
  };
  // Each row gets a new WarningState and stack in warningsFor, so rows cannot affect each other.
  for (const Case& c : cases) check(c);
}

// The jump named in a text depends on the directive. On .IF, nz gives jnnz, because the inverse is
// written and a small n does not negate; on .CNTNU the jump is direct, so the same nz makes a
// listed jump and stays silent.
TEST(Warnings, ConditionsThatMakeNoJump) {
  // Condition and jump are each cut to eight letters. The jump spends two of them on jn, so it
  // shows jnabcdef... where the condition shows ABCDEFGH... instead. The long silent row pairs
  // each condition with a closer, so an inverse missing from kJumps would be named with its line.
  const Case cases[] = {
      {"lower-case n on .IF",
       {".IF <test al,1>,nz", ".ENDIF"},
       {"1: condition 'nz' makes jnnz, which no assembler knows; only a capital N negates: write "
        "NZ"}},
      {"lower-case parity on .ELSEIF",
       {".IF ,Z", ".ELSEIF <test al,1>,pe", ".ENDIF"},
       {"2: condition 'pe' makes jnpe, which no assembler knows; write it in capitals: PE"}},
      {"no such condition",
       {".WHILE dec cx,ZZ", ".WEND"},
       {"1: condition 'ZZ' makes jnzz, which is no 8086 jump; use a jump's suffix such as Z, NC or "
        "BE"}},
      {"CXZ where the inverse is written",
       {".IF ,CXZ", ".ENDIF", ".WHILE ,CXZ", ".WEND", ".REPEAT", ".UNTIL ,cxz"},
       {"1: condition 'CXZ' makes jncxz, which does not exist; jcxz has no inverse: use <test "
        "cx,cx>,Z",
        "3: condition 'CXZ' makes jncxz, which does not exist; jcxz has no inverse: use <test "
        "cx,cx>,Z",
        "6: condition 'cxz' makes jncxz, which does not exist; jcxz has no inverse: use <test "
        "cx,cx>,Z"}},
      {"no such condition on .BREAK",
       {".LOOP", ".BREAK ,NCXZ", ".LEND"},
       {"2: condition 'NCXZ' makes jncxz, which is no 8086 jump; use a jump's suffix such as Z, NC "
        "or BE"}},
      {"a long run of letters is cut",
       {".IF ,ABCDEFGHIJKLMNOPQRSTUVWXYZ", ".ENDIF"},
       {"1: condition 'ABCDEFGH...' makes jnabcdef..., which is no 8086 jump; use a jump's suffix "
        "such as Z, NC or BE"}},
      {"every condition's inverse is a jump",
       {".IF ,Z",  ".ENDIF", ".IF ,NZ",  ".ENDIF", ".IF ,E", ".ENDIF", ".IF ,NE", ".ENDIF",
        ".IF ,C",  ".ENDIF", ".IF ,NC",  ".ENDIF", ".IF ,A", ".ENDIF", ".IF ,NA", ".ENDIF",
        ".IF ,AE", ".ENDIF", ".IF ,NAE", ".ENDIF", ".IF ,B", ".ENDIF", ".IF ,NB", ".ENDIF",
        ".IF ,BE", ".ENDIF", ".IF ,NBE", ".ENDIF", ".IF ,G", ".ENDIF", ".IF ,NG", ".ENDIF",
        ".IF ,GE", ".ENDIF", ".IF ,NGE", ".ENDIF", ".IF ,L", ".ENDIF", ".IF ,NL", ".ENDIF",
        ".IF ,LE", ".ENDIF", ".IF ,NLE", ".ENDIF", ".IF ,O", ".ENDIF", ".IF ,NO", ".ENDIF",
        ".IF ,S",  ".ENDIF", ".IF ,NS",  ".ENDIF", ".IF ,P", ".ENDIF", ".IF ,NP", ".ENDIF",
        ".IF ,PE", ".ENDIF", ".IF ,PO",  ".ENDIF", ".IF ,z", ".ENDIF", ".IF ,Nz", ".ENDIF"},
       {}},
      {"direct jumps take any case, and CXZ",
       {".WHILE", ".BREAK ,CXZ", ".BREAK ,cxz", ".CNTNU ,nz", ".CNTNU ,pe", ".WEND"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, LinesThatLookLikeDirectives) {
  const Case cases[] = {
      {"keyword not in capitals",
       {".IF ,Z", ".ENDIF", ".if ax,Z", "  .While", ".endif"},
       {"3: '.if' is copied as an ordinary line; directives are in capitals: .IF",
        "4: '.While' is copied as an ordinary line; directives are in capitals: .WHILE",
        "5: '.endif' is copied as an ordinary line; directives are in capitals: .ENDIF"}},
      {"keyword touching its operand",
       {".IF<cmp ax,bx>,E", ".IF,Z", ".ENDIF;done"},
       {"1: '.IF' touching its operand is copied as an ordinary line; put a blank after .IF",
        "2: '.IF' touching its operand is copied as an ordinary line; put a blank after .IF",
        "3: '.ENDIF' touching its operand is copied as an ordinary line; put a blank after "
        ".ENDIF"}},
      {"MASM's names",
       {".SWITCH al", ".SWEND", ".ENDW", ".endsw", ".ENDWHILE ; loop", ".CONTINUE", ".UNTILCXZ",
        ".ENDSWITCH", ".ENDLOOP", ".ELSIF"},
       {"3: '.ENDW' is not a vorka directive and is copied unchanged; close a .WHILE with .WEND",
        "4: '.endsw' is not a vorka directive and is copied unchanged; close a .SWITCH with .SWEND",
        "5: '.ENDWHILE' is not a vorka directive and is copied unchanged; close a .WHILE with "
        ".WEND",
        "6: '.CONTINUE' is not a vorka directive and is copied unchanged; write .CNTNU",
        "7: '.UNTILCXZ' is not a vorka directive and is copied unchanged; count down with .UNTIL "
        "dec cx,Z",
        "8: '.ENDSWITCH' is not a vorka directive and is copied unchanged; close a .SWITCH with "
        ".SWEND",
        "9: '.ENDLOOP' is not a vorka directive and is copied unchanged; close a .LOOP with .LEND",
        "10: '.ELSIF' is not a vorka directive and is copied unchanged; write .ELSEIF"}},
      {"assembler directives and local labels",
       {"        .model  small", ".MODEL SMALL", ".data", ".code", "  .stack 100h", ".386", ".8086",
        ".loop: dec cx", ".while:", "        jnz     .loop", ".if1", ".endw_x:", ".CASES db 1",
        ". IF ax", "; .if in a comment", "db '.IF,Z'"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, UnendedLastLine) {
  Warned w = warn({".IF ,Z", ".ENDIF"}, false);
  ASSERT_EQ(w.warnings.size(), 1u);
  EXPECT_EQ(w.warnings[0].message,
            "'.ENDIF' on a last line without a line end is copied as it is; end the line");
  EXPECT_EQ(w.warnings[0].line, 2);
  EXPECT_EQ(w.warnings[0].begin, 0u);
  EXPECT_EQ(w.warnings[0].end, 6u);
  EXPECT_TRUE(w.warnings[0].hasFix);
  EXPECT_EQ(w.warnings[0].fix.begin, 6u);
  EXPECT_EQ(w.warnings[0].fix.end, 6u);
  EXPECT_EQ(w.warnings[0].fix.text, "\n");
  // A directive with an operand on that line is read as one.
  EXPECT_EQ(warningsFor({".IF <cmp ax,bx>, E"}, false),
            std::vector<std::string>{
                "1: a blank after the comma drops the condition 'E'; write ',E' with no blank"});
  EXPECT_EQ(warningsFor({".IF ,Z", ".ENDIF"}, true), std::vector<std::string>{});
  EXPECT_EQ(warningsFor({".IF ,Z", ".ENDIF ;"}, false), std::vector<std::string>{});
}

TEST(Warnings, MasmExpressions) {
  const Case cases[] = {
      {"comparisons on .IF and loops",
       {".IF ax == 1", ".ENDIF", ".WHILE cx != 0", ".WEND", ".REPEAT", ".UNTIL al >= 10"},
       {"1: '==' is MASM syntax, not a condition: .IF always takes its branch; write .IF <cmp "
        "ax,1>,E",
        "3: '!=' is MASM syntax, not a condition: .WHILE never leaves the loop; write .WHILE <cmp "
        "cx,0>,NE",
        "6: '>=' is MASM syntax, not a condition: .UNTIL always jumps back; write .UNTIL <cmp "
        "al,10>,AE"}},
      {"logic, flags, single comparisons",
       {".IF (ax == 1) && (bx == 2)", ".ELSEIF carry?", ".ELSEIF !zero?", ".ENDIF",
        ".WHILE ax < 10", ".BREAK bx > 3", ".WEND"},
       {"1: '==' is MASM syntax, not a condition: .IF always takes its branch; test each compare "
        "with an instruction and its condition: .IF <cmp a,b>,cond",
        "2: 'carry?' is MASM syntax, not a condition: .ELSEIF always takes its branch; write "
        ".ELSEIF ,C",
        "3: '!' is MASM syntax, not a condition: .ELSEIF always takes its branch; write .ELSEIF "
        ",NZ",
        "5: '<' is MASM syntax, not a condition: .WHILE never leaves the loop; write .WHILE <cmp "
        "ax,10>,B",
        "6: '>' is MASM syntax, not a condition: .BREAK always breaks out; write .BREAK <cmp "
        "bx,3>,A"}},
      {"inside brackets",
       {".IF <ax <= 1>", ".ENDIF"},
       {"1: '<=' is MASM syntax, not a condition: .IF always takes its branch; write .IF <cmp "
        "ax,1>,BE"}},
      {"quoted, shifts, in a comment, or with a condition",
       {".WHILE <mov al,'='>", ".BREAK <mov dl,\"!\">", ".WEND <mov al,'<'>",
        ".REPEAT <shl al,1<<2>", ".UNTIL <cmp al,'!'>,E", ".LOOP ; while ax != 0", ".LEND",
        ".IF <cmp ax,bx>,E ; ax == bx", ".ENDIF"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, InstructionWithoutCondition) {
  const Case cases[] = {
      {".IF and .ELSEIF take their branch",
       {".IF <cmp ax,bx>", ".ELSEIF <cmp ax,dx>", ".ENDIF"},
       {"1: .IF has an instruction but no condition, so it always takes its branch; name the "
        "condition after a comma: .IF <cmp ax,bx>,cond",
        "2: .ELSEIF has an instruction but no condition, so it always takes its branch; name the "
        "condition after a comma: .ELSEIF <cmp ax,dx>,cond"}},
      {"a compare whose flags nobody tests",
       {".WHILE <cmp al,0>", ".BREAK <test al,1>", ".CNTNU <CMP al,2>", ".WEND", ".REPEAT",
        ".UNTIL <cmp al,0>"},
       {"1: 'cmp' on .WHILE with no condition: it never leaves the loop; name the condition after "
        "a comma: .WHILE <cmp al,0>,cond",
        "2: 'test' on .BREAK with no condition: it always breaks out; name the condition after a "
        "comma: .BREAK <test al,1>,cond",
        "3: 'CMP' on .CNTNU with no condition: it always jumps to the top; name the condition "
        "after a comma: .CNTNU <CMP al,2>,cond",
        "6: 'cmp' on .UNTIL with no condition: it always jumps back; name the condition after a "
        "comma: .UNTIL <cmp al,0>,cond"}},
      {"other instructions on loops are the user's choice",
       {".LOOP lodsb", ".BREAK <mov ax,1>", ".WEND <inc si>"},
       {}},
      {"the plain operand ends at its first comma",
       {".IF cmp ax,1", ".ENDIF", ".IF <cmp ax,1>,2", ".ENDIF"},
       {"1: the instruction ends at its first comma and the rest is dropped; put it in <>: <cmp "
        "ax,1>",
        "3: no condition letters follow the comma, so the rest is dropped; write them right after "
        "it"}},
      {"text after the condition",
       {".IF <cmp ax,bx>,E more", ".ENDIF", ".WHILE dec cx,NZ ; comment", ".WEND"},
       {"1: the text after the condition 'E' is dropped; end the operand there or start a comment "
        "with ';'"}},
      {"a condition out of the comment",
       {".IF <cmp ax,bx> ; equal,Zero", ".ENDIF", ".WHILE dec cx ; down,to zero", ".WEND"},
       {"1: the condition 'Zero' is taken from the comment; put ',cond' before the ';'",
        "3: the condition 'to' is taken from the comment; put ',cond' before the ';'"}},
      {"a semicolon in quotes or inside the brackets starts no comment",
       {".IF <cmp al,';'>,E", ".ENDIF", ".REPEAT", ".UNTIL <mov al,';' ; x>,Z"},
       {}},
      {"a comma only in the comment, no condition", {".WHILE dec cx ; count, down", ".WEND"}, {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, OperandsThatAreIgnored) {
  // In .DEFAULT   ; the three blanks are skipped and the semicolon is the next byte, so it counts
  // as a comment. .ELSE has its own hint, since an operand there looks like a wanted condition.
  const Case cases[] = {
      {"operands where none are taken",
       {".IF ,Z", ".ELSE <cmp ax,2>,E", ".ENDIF ax", ".SWITCH al", ".CASE 1", ".DEFAULT x",
        ".SWEND 1"},
       {"2: .ELSE ignores its operands; to test a condition write .ELSEIF",
        "3: .ENDIF ignores its operands; start a comment with ';'",
        "6: .DEFAULT ignores its operands; start a comment with ';'",
        "7: .SWEND ignores its operands; start a comment with ';'"}},
      {"comments are fine",
       {".IF ,Z", ".ELSE ; otherwise", ".ENDIF ; done", ".SWITCH al", ".CASE 1", ".DEFAULT   ;",
        ".SWEND"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

// elseSeen is kept for each nest level, so an inner .IF must neither inherit it nor pass it on,
// and a closed .IF must leave nothing to the next one at its level.
TEST(Warnings, BranchesAfterTheElse) {
  const Case cases[] = {
      {".ELSEIF and a second .ELSE after the .ELSE",
       {".IF ,Z", ".ELSE", ".ELSEIF ,C", ".ELSE", ".ENDIF"},
       {"3: .ELSEIF after the .ELSE of its .IF is never reached; move it before the .ELSE",
        "4: a second .ELSE in one .IF is never reached; make the first an .ELSEIF or drop one"}},
      {"an inner .IF's .ELSE belongs to it alone",
       {".IF ,Z", ".IF ,C", ".ELSE", ".ENDIF", ".ELSEIF ,S", ".ELSE", ".ENDIF"},
       {}},
      {"a new .IF at the level of a closed one starts fresh",
       {".IF ,Z", ".ELSE", ".ENDIF", ".IF ,C", ".ELSEIF ,S", ".ELSE", ".ENDIF"},
       {}},
      {"a loop opened inside the .ELSE",
       {".IF ,Z", ".ELSE", ".WHILE", ".IF ,C", ".ELSEIF ,S", ".ENDIF", ".WEND", ".ELSEIF ,O",
        ".ENDIF"},
       {"8: .ELSEIF after the .ELSE of its .IF is never reached; move it before the .ELSE"}},
      {"a misplaced .ELSEIF is the run's to report",
       {".WHILE", ".ELSE", ".ELSEIF ,Z", ".WEND"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, SwitchOperands) {
  const Case cases[] = {
      {"a comment in the plain operand",
       {".SWITCH al ; key", ".CASE 1", ".SWEND"},
       {"1: a comment in a plain .SWITCH operand goes into every compare; write .SWITCH <al> ; "
        "comment"}},
      {"a long operand is not repeated",
       {".SWITCH byte ptr es:[bx+si+1234h] ; key", ".SWEND"},
       {"1: a comment in a plain .SWITCH operand goes into every compare; write .SWITCH <operand> "
        "; comment"}},
      {"no operand, no value",
       {".SWITCH ; key", ".CASE", ".CASE <>", ".SWEND"},
       {"1: .SWITCH has no operand, so each .CASE compares nothing; name what to compare: "
        ".SWITCH operand",
        "2: .CASE has no value, so its compare lacks an operand; give it: .CASE value",
        "3: .CASE has no value, so its compare lacks an operand; give it: .CASE value"}},
      {"values cut at a comma",
       {".SWITCH al,bl", ".CASE 1,2", ".SWEND"},
       {"1: .SWITCH takes its operand up to the first comma and drops the rest; put it in <>",
        "2: .CASE takes its value up to the first comma and drops the rest; give one value to each "
        ".CASE"}},
      {"brackets, quotes and comments on a .CASE",
       {".SWITCH <al> ; key", ".CASE ';'", ".CASE ','", ".CASE 9 ; tab", ".CASE <1,2>", ".SWEND",
        ".SWITCH <word ptr [bx], 1>", ".SWEND"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, DefaultAndCaseOrder) {
  const Case cases[] = {
      {".DEFAULT before the first .CASE",
       {".SWITCH al", ".DEFAULT", "inc bx", ".CASE 1", ".CASE 2", ".SWEND"},
       {"2: .DEFAULT before any .CASE always runs and falls into the first compare; put it after "
        "the last .CASE"}},
      {".CASE after the .DEFAULT, once",
       {".SWITCH al", ".CASE 1", ".DEFAULT", ".CASE 2", ".CASE 3", ".SWEND"},
       {"4: .CASE after the .DEFAULT is tested only after the default's body ran; put .DEFAULT "
        "last"}},
      {"two .DEFAULTs",
       {".SWITCH al", ".CASE 1", ".DEFAULT", ".DEFAULT", ".SWEND"},
       {"4: a second .DEFAULT in one .SWITCH runs only after the first one's body; keep one, "
        "last"}},
      {"a .CASE after a second .DEFAULT: the .DEFAULT is warned, not the .CASEs",
       {".SWITCH al", ".CASE 1", ".DEFAULT", ".DEFAULT", ".CASE 2", ".CASE 3", ".SWEND"},
       {"4: a second .DEFAULT in one .SWITCH runs only after the first one's body; keep one, "
        "last"}},
      {"a .CASE between two .DEFAULTs, and one after the second: each fault once",
       {".SWITCH al", ".CASE 1", ".DEFAULT", ".CASE 2", ".DEFAULT", ".CASE 3", ".SWEND"},
       {"4: .CASE after the .DEFAULT is tested only after the default's body ran; put .DEFAULT "
        "last",
        "5: a second .DEFAULT in one .SWITCH runs only after the first one's body; keep one, "
        "last"}},
      {"nested switches keep their own order",
       {".SWITCH al", ".CASE 1", ".SWITCH bl", ".DEFAULT", ".SWEND", ".CASE 2", ".DEFAULT",
        ".SWEND"},
       {"4: .DEFAULT before any .CASE always runs and falls into the first compare; put it after "
        "the last .CASE"}},
      {"a switch at the level of a closed one starts fresh",
       {".SWITCH al", ".CASE 1", ".DEFAULT", ".SWEND", ".SWITCH al", ".CASE 1", ".DEFAULT",
        ".SWEND"},
       {}},
      {"a .CASE in an .IF inside the switch is misplaced and the run's to report",
       {".SWITCH al", ".DEFAULT", ".IF ,Z", ".CASE 1", ".ENDIF", ".SWEND"},
       {"2: .DEFAULT before any .CASE always runs and falls into the first compare; put it after "
        "the last .CASE"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Warnings, DirectivesInMacros) {
  const Case cases[] = {
      {"NASM macro, once per body",
       {"%macro clamp 1", "  .IF <cmp %1,9>,A", "  mov %1,9", "  .ENDIF", "%endmacro", ".IF ,Z",
        ".ENDIF"},
       {"2: .IF in a macro body writes fixed labels, so a second use defines them again; use local "
        "labels"}},
      {"MASM macro with its name in the first column, ENDM there too",
       {"clamp MACRO reg", "  .WHILE dec reg,NZ", "  .WEND", "ENDM", ".WHILE", ".WEND"},
       {"2: .WHILE in a macro body writes fixed labels, so a second use defines them again; use "
        "local labels"}},
      {"indented MASM and NASM blocks, in any case",
       {"  %IMACRO m 0", "  %endmacro", "  rept 4", "  .REPEAT", "  .UNTIL ,Z", "  endm", "%rep 2",
        "%endrep", ".SWITCH al", ".SWEND"},
       {"4: .REPEAT in a macro body writes fixed labels, so a second use defines them again; use "
        "local labels"}},
      {"a macro in a macro: the outer one ends after the inner one",
       {"%macro outer 0", "%macro inner 0", "%endmacro", "%endmacro", ".IF ,Z", ".ENDIF"},
       {}},
      {"a stray ENDM does not hide a later macro",
       {"  ENDM", "%macro m 0", ".IF ,Z", ".ENDIF", "%endmacro"},
       {"3: .IF in a macro body writes fixed labels, so a second use defines them again; use local "
        "labels"}},
      {"%irmacro, REPEAT and FOR bodies",
       {"%irmacro m 0", ".IF ,Z", ".ENDIF", "%endmacro", "  REPEAT 3", ".WHILE", ".WEND", "  ENDM",
        "FOR x,<1,2>", ".SWITCH al", ".SWEND", "ENDM", ".IF ,Z", ".ENDIF"},
       {"2: .IF in a macro body writes fixed labels, so a second use defines them again; use local "
        "labels",
        "6: .WHILE in a macro body writes fixed labels, so a second use defines them again; use "
        "local labels",
        "10: .SWITCH in a macro body writes fixed labels, so a second use defines them again; use "
        "local labels"}},
      {"a ';' right after %endmacro still ends the body",
       {"%macro m 0", "%endmacro;m", ".IF ,Z", ".ENDIF"},
       {}},
      {"words that only look like macro lines",
       {"macro_count dw 0", "  mov ax,macro", "; %macro in a comment", "endmacro: nop", ".IF ,Z",
        ".ENDIF"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

// What an editor marks and offers: the part of the line a warning covers,
// and the line its fix makes, which must warn no more.
struct FixCase {
  const char* what;
  std::vector<std::string> source;
  size_t line;         // the warned line, from 1: the only warning there
  const char* marked;  // the bytes its range covers
  const char* fixed;   // the line after its fix, or null for no exact fix
};

void checkFix(const FixCase& c) {
  Warned w = warn(c.source);
  std::vector<const Diagnostic*> at;
  for (const Diagnostic& d : w.warnings)
    if (d.line == static_cast<int64_t>(c.line)) at.push_back(&d);
  ASSERT_EQ(at.size(), 1u) << c.what;
  const Diagnostic& d = *at[0];
  const std::string& text = c.source[c.line - 1];
  EXPECT_EQ(d.severity, Severity::Warning) << c.what;
  ASSERT_LE(d.begin, d.end) << c.what;
  ASSERT_LE(d.end, text.size()) << c.what;
  EXPECT_EQ(text.substr(d.begin, d.end - d.begin), c.marked) << c.what;
  EXPECT_EQ(d.hasFix, c.fixed != nullptr) << c.what;
  if (!d.hasFix || !c.fixed) return;
  ASSERT_LE(d.fix.begin, d.fix.end) << c.what;
  ASSERT_LE(d.fix.end, text.size()) << c.what;
  std::string mended = text.substr(0, d.fix.begin) + d.fix.text + text.substr(d.fix.end);
  EXPECT_EQ(mended, c.fixed) << c.what;
  std::vector<std::string> source = c.source;
  source[c.line - 1] = mended;
  for (const Diagnostic& after : warn(source).warnings)
    EXPECT_NE(after.line, static_cast<int64_t>(c.line)) << c.what << ": " << after.message;
}

// The cases, with and without a fix; each fix is also checked to mend its
// line in one step (AFixMendsItsLineInOneStep).
const std::vector<FixCase>& fixCases() {
  static const std::vector<FixCase> cases = {
      {"the blank after the comma",
       {".IF <cmp ax,bx>, E", ".ENDIF"},
       1,
       ", E",
       ".IF <cmp ax,bx>,E"},
      {"a TAB and blanks after the comma, after a label",
       {"top: .WHILE dec cx,\t NZ", ".WEND"},
       1,
       ",\t NZ",
       "top: .WHILE dec cx,NZ"},
      {"a keyword in the wrong case, after a label",
       {".IF ,Z", ".ENDIF", "here: .if ax,Z", ".ENDIF"},
       3,
       ".if",
       "here: .IF ax,Z"},
      {"a keyword glued to its operand",
       {".IF<cmp ax,bx>,E", ".ENDIF"},
       1,
       ".IF<",
       ".IF <cmp ax,bx>,E"},
      {"a keyword glued to its comment, in the wrong case",
       {".IF ,Z", ".endif;done"},
       2,
       ".endif",
       ".ENDIF ;done"},
      {"a foreign closer", {".WHILE", ".ENDW"}, 2, ".ENDW", ".WEND"},
      {"a foreign closer with a comment",
       {".WHILE", "  .endw ; loop"},
       2,
       ".endw",
       "  .WEND ; loop"},
      {"a foreign keyword", {".WHILE", ".CONTINUE", ".WEND"}, 2, ".CONTINUE", ".CNTNU"},
      {"a foreign keyword with an operand has no exact fix",
       {".WHILE", ".CONTINUE .IF ebx", ".WEND"},
       2,
       ".CONTINUE",
       nullptr},
      {"a lower-case condition", {".IF <test al,1>,nz", ".ENDIF"}, 1, "nz", ".IF <test al,1>,NZ"},
      {"CXZ where its inverse is written, with no instruction",
       {".WHILE ,CXZ", ".WEND"},
       1,
       "CXZ",
       ".WHILE <test cx,cx>,Z"},
      {"CXZ after an instruction has no exact fix",
       {".REPEAT", ".UNTIL <dec cx>,CXZ"},
       2,
       "CXZ",
       nullptr},
      {"a condition that is no jump has no fix", {".WHILE dec cx,ZZ", ".WEND"}, 1, "ZZ", nullptr},
      {"MASM's ==", {".IF ax == 1", ".ENDIF"}, 1, "ax == 1", ".IF <cmp ax,1>,E"},
      {"MASM's != before a comment",
       {".WHILE cx != 0 ; count", ".WEND"},
       1,
       "cx != 0",
       ".WHILE <cmp cx,0>,NE ; count"},
      {"MASM's >= on a closer",
       {".REPEAT", ".UNTIL al >= 10"},
       2,
       "al >= 10",
       ".UNTIL <cmp al,10>,AE"},
      {"MASM's comparison on a memory operand",
       {".IF byte ptr [si] != 0", ".ENDIF"},
       1,
       "byte ptr [si] != 0",
       ".IF <cmp byte ptr [si],0>,NE"},
      {"MASM's signed types compare signed",
       {".IF SDWORD PTR eax < 0", ".ENDIF"},
       1,
       "SDWORD PTR eax < 0",
       ".IF <cmp eax,0>,L"},
      {"MASM's signed memory operand",
       {".WHILE sword ptr [bx] >= dx", ".WEND"},
       1,
       "sword ptr [bx] >= dx",
       ".WHILE <cmp word ptr [bx],dx>,GE"},
      {"MASM's & is a test", {".IF (al & 80h)", ".ENDIF"}, 1, "(al & 80h)", ".IF <test al,80h>,NZ"},
      {"MASM's flags", {".IF carry?", ".ENDIF"}, 1, "carry?", ".IF ,C"},
      {"MASM's negated flag", {".REPEAT", ".UNTIL !zero?"}, 2, "!zero?", ".UNTIL ,NZ"},
      {"a register alone in parentheses",
       {".IF (eax)", ".ENDIF"},
       1,
       "(eax)",
       ".IF <test eax,eax>,NZ"},
      {"a negated register", {".IF !cx", ".ENDIF"}, 1, "!cx", ".IF <test cx,cx>,Z"},
      {"a structure field compared with a word operator",
       {".IF <[SI].D_MODE EQ AL>", ".ENDIF"},
       1,
       "<[SI].D_MODE EQ AL>",
       ".IF <cmp [SI].D_MODE,AL>,E"},
      {"a bracketed side",
       {".IF <<BYTE PTR [DI]> NE 0>", ".ENDIF"},
       1,
       "<<BYTE PTR [DI]> NE 0>",
       ".IF <cmp BYTE PTR [DI],0>,NE"},
      {"a word operator on a closer",
       {".REPEAT", ".UNTIL <BX eq 0>"},
       2,
       "<BX eq 0>",
       ".UNTIL <cmp BX,0>,E"},
      {"a condition written as the instruction", {".WHILE NC", ".WEND"}, 1, "NC", ".WHILE ,NC"},
      {"MASM's TRUE on an opener", {".WHILE TRUE", ".WEND"}, 1, "TRUE", ".WHILE"},
      {"MASM's FALSE on a closer", {".REPEAT", ".BREAK ,C", ".UNTIL FALSE"}, 3, "FALSE", ".UNTIL"},
      {"MASM's 1 on an opener", {".LOOP 1", ".BREAK ,Z", ".LEND"}, 1, "1", ".LOOP"},
      {"MASM's sign?", {".WHILE sign?", ".WEND"}, 1, "sign?", ".WHILE ,S"},
      {"MASM's parity? on .ELSEIF",
       {".IF ,Z", ".ELSEIF parity?", ".ENDIF"},
       2,
       "parity?",
       ".ELSEIF ,P"},
      {"MASM's LT", {".REPEAT", ".UNTIL <cx LT 10>"}, 2, "<cx LT 10>", ".UNTIL <cmp cx,10>,B"},
      {"MASM's GE on a signed side",
       {".IF <SBYTE PTR [si] GE -1>", ".ENDIF"},
       1,
       "<SBYTE PTR [si] GE -1>",
       ".IF <cmp BYTE PTR [si],-1>,GE"},
      {"a quoted second side", {".IF al > 'z'", ".ENDIF"}, 1, "al > 'z'", ".IF <cmp al,'z'>,A"},
      {"a constant first has no exact fix", {".IF 1 == ax", ".ENDIF"}, 1, "1 == ax", nullptr},
      {"two comparisons in a row have no exact fix",
       {".IF ax == bx == cx", ".ENDIF"},
       1,
       "ax == bx == cx",
       nullptr},
      {"MASM's TRUE on .BREAK", {".WHILE", ".BREAK TRUE", ".WEND"}, 2, "TRUE", ".BREAK"},
      {"MASM's 1 on .CNTNU", {".REPEAT", ".CNTNU 1", ".UNTIL ,Z"}, 2, "1", ".CNTNU"},
      {"a side with more than parentheses around it has no exact fix",
       {".IF ax == (bx+1)*2", ".ENDIF"},
       1,
       "ax == (bx+1)*2",
       nullptr},
      {"MASM's | is no compare", {".IF ax | 1", ".ENDIF"}, 1, "ax | 1", nullptr},
      {"a word with a ? that is no flag", {".IF ready?", ".ENDIF"}, 1, "ready?", nullptr},
      {"MASM's .BREAK .IF",
       {".WHILE", ".BREAK .IF eax == 0", ".WEND"},
       2,
       ".IF eax == 0",
       ".BREAK <cmp eax,0>,E"},
      {"a comparison of two compares has no exact fix",
       {".IF (ax == 1) && (bx == 2)", ".ENDIF"},
       1,
       "(ax == 1) && (bx == 2)",
       nullptr},
      {"a comment in a plain .SWITCH operand",
       {".SWITCH al ; key", ".CASE 1", ".SWEND"},
       1,
       "al",
       ".SWITCH <al> ; key"},
      {"an ignored operand", {".IF ,Z", ".ENDIF ax ; done"}, 2, "ax", nullptr},
      {"text dropped after the condition",
       {".IF <cmp ax,bx>,E more", ".ENDIF"},
       1,
       "more",
       nullptr},
      {"a second .DEFAULT marks its keyword",
       {".SWITCH al", ".CASE 1", ".DEFAULT", "  .DEFAULT ; again", ".SWEND"},
       4,
       ".DEFAULT",
       nullptr},
  };
  return cases;
}

TEST(Warnings, RangesAndFixes) {
  for (const FixCase& c : fixCases()) checkFix(c);
}

// A line with a fault and the line its writer meant. An editor applies a fix
// as one quick fix, so the fix must mend the whole line: a line gets at most
// one fix, on its first warning, and that fix alone leaves the fragment
// without a warning and expanding as the line meant would. Where no one edit
// does that, no warning of the line has a fix.
struct MendCase {
  const char* what;
  std::vector<std::string> source;
  size_t line;           // the warned line, from 1
  const char* intended;  // what the fix must make of it, or null for no fix
  bool lastLineEnds = true;
};

void checkMend(const MendCase& c) {
  Warned w = warn(c.source, c.lastLineEnds);
  std::vector<const Diagnostic*> at;
  for (const Diagnostic& d : w.warnings)
    if (d.line == static_cast<int64_t>(c.line)) at.push_back(&d);
  ASSERT_FALSE(at.empty()) << c.what;
  for (size_t i = 1; i < at.size(); ++i)
    EXPECT_FALSE(at[i]->hasFix) << c.what << ": a second fix, on " << at[i]->message;
  if (!c.intended) {
    EXPECT_FALSE(at[0]->hasFix) << c.what << ": " << at[0]->fix.text;
    return;
  }
  ASSERT_TRUE(at[0]->hasFix) << c.what << ": " << at[0]->message;
  const LineEdit& fix = at[0]->fix;
  const std::string& text = c.source[c.line - 1];
  ASSERT_LE(fix.begin, fix.end) << c.what;
  ASSERT_LE(fix.end, text.size()) << c.what;
  std::vector<std::string> mended = c.source, meant = c.source;
  mended[c.line - 1] = text.substr(0, fix.begin) + fix.text + text.substr(fix.end);
  meant[c.line - 1] = c.intended;
  Warned after = warn(mended, c.lastLineEnds);
  for (const Diagnostic& d : after.warnings)
    ADD_FAILURE() << c.what << ": '" << mended[c.line - 1] << "' warns at " << d.line << ": "
                  << d.message;
  EXPECT_EQ(after.output, warn(meant, c.lastLineEnds).output) << c.what;
}

// Two faults on one line, and lines that no one edit mends.
const MendCase kTwoFaults[] = {
    {"lower case and MASM's flag", {".if carry?", ".ENDIF"}, 1, ".IF ,C"},
    {"a label, lower case and MASM's comparison before a comment",
     {".IF ,Z", ".ENDIF", "here: .while cx != 0 ; count", ".WEND"},
     3,
     "here: .WHILE <cmp cx,0>,NE ; count"},
    {"lower case and a blank after the comma",
     {".if <cmp ax,bx>, E", ".ENDIF"},
     1,
     ".IF <cmp ax,bx>,E"},
    {"mixed case and a lower-case condition",
     {".REPEAT", "  .Until <test al,1>,nz"},
     2,
     "  .UNTIL <test al,1>,NZ"},
    {"a blank after the comma and a lower-case condition",
     {".IF <test al,1>, nz", ".ENDIF"},
     1,
     ".IF <test al,1>,NZ"},
    {"a keyword glued to its operand and a blank after the comma",
     {".IF<cmp ax,bx>, E", ".ENDIF"},
     1,
     ".IF <cmp ax,bx>,E"},
    {"lower case glued to its operand, and MASM's comparison",
     {".if<ax <= 1>", ".ENDIF"},
     1,
     ".IF <cmp ax,1>,BE"},
    {"a foreign closer glued to its comment", {".WHILE", ".ENDW;loop"}, 2, ".WEND ;loop"},
    {"a foreign closer in lower case glued to a bare ';'", {".WHILE", "  .endw;"}, 2, "  .WEND ;"},
    {"a foreign closer with trailing blanks", {".WHILE", ".ENDWHILE  "}, 2, ".WEND  "},
    {"lower case and MASM's TRUE", {".while TRUE", ".BREAK ,C", ".WEND"}, 1, ".WHILE"},
    {"lower case and MASM's .BREAK .IF",
     {".WHILE", ".break .IF eax == 0", ".WEND"},
     2,
     ".BREAK <cmp eax,0>,E"},
    {"lower case and a comment in a plain .SWITCH operand",
     {".switch al ; key", ".CASE 1", ".SWEND"},
     1,
     ".SWITCH <al> ; key"},
    {"lower case and CXZ", {".while ,CXZ", ".WEND"}, 1, ".WHILE <test cx,cx>,Z"},
    {"lower case and a condition written as the instruction",
     {".REPEAT", ".until NC"},
     2,
     ".UNTIL ,NC"},
    {"lower case and a word operator", {".REPEAT", ".until <BX eq 0>"}, 2, ".UNTIL <cmp BX,0>,E"},
    {"a label, lower case and a register alone",
     {"top: .if (eax)", ".ENDIF"},
     1,
     "top: .IF <test eax,eax>,NZ"},
    {"lower case and a signed side", {".if SDWORD PTR eax < 0", ".ENDIF"}, 1, ".IF <cmp eax,0>,L"},
    {"lower case on an unended last line", {".IF ,Z", ".endif"}, 2, ".ENDIF\n", false},
    {"a foreign closer on an unended last line", {".WHILE", ".ENDW"}, 2, ".WEND\n", false},
    {"lower case and two comparisons in a row", {".if ax == bx == cx", ".ENDIF"}, 1, nullptr},
    {"a lower-case condition and text dropped after it",
     {".IF <test al,1>,nz more", ".ENDIF"},
     1,
     nullptr},
    {"a blank after the comma and text dropped after the condition",
     {".IF <cmp ax,bx>, E more", ".ENDIF"},
     1,
     nullptr},
    {"a foreign closer with text after it", {".WHILE", ".ENDW loop"}, 2, nullptr},
    {"MASM's flag on an .ELSEIF after the .ELSE",
     {".IF ,Z", ".ELSE", ".ELSEIF carry?", ".ENDIF"},
     3,
     nullptr},
    {"lower case in a macro body, where the directive is warned",
     {"%macro m 0", ".if carry?", ".ENDIF", "%endmacro"},
     2,
     nullptr},
};

TEST(Warnings, AFixMendsItsLineInOneStep) {
  for (const FixCase& c : fixCases())
    if (c.fixed) checkMend({c.what, c.source, c.line, c.fixed});
  for (const MendCase& c : kTwoFaults) checkMend(c);
}

// The operand of .IF and .ELSEIF (and of a loop) that starts with something
// no instruction starts with, MASM's loops, and lines that only look like
// such: NASM's local labels, jumps that test by themselves.
TEST(Warnings, WhatRealCodeWrites) {
  const Case cases[] = {
      {"operands that are no instruction",
       {".IF (eax)", ".ELSEIF <[SI].D_MODE EQ AL>", ".ELSEIF <<BYTE PTR [DI]> NE 0>",
        ".ELSEIF [esi].field", ".ENDIF"},
       {"1: '(eax)' is MASM syntax, not an instruction: .IF always takes its branch; write .IF "
        "<test eax,eax>,NZ",
        "2: 'EQ' is MASM syntax, not a condition: .ELSEIF always takes its branch; write .ELSEIF "
        "<cmp [SI].D_MODE,AL>,E",
        "3: '<<BYTE PTR [DI]> NE 0>' is MASM syntax, not an instruction: .ELSEIF always takes its "
        "branch; write .ELSEIF <cmp BYTE PTR [DI],0>,NE",
        "4: '[esi].field' is MASM syntax, not an instruction: .ELSEIF always takes its branch; "
        "test each compare with an instruction and its condition: .ELSEIF <cmp a,b>,cond"}},
      {"a long operand is cut in the message, one of 24 bytes is not",
       {".IF [si].a_very_long_field_name", ".ELSEIF [si].a_field_of_24_bytes", ".ENDIF"},
       {"1: '[si].a_very_long_field_n...' is MASM syntax, not an instruction: .IF always takes "
        "its branch; test each compare with an instruction and its condition: .IF <cmp "
        "a,b>,cond",
        "2: '[si].a_field_of_24_bytes' is MASM syntax, not an instruction: .ELSEIF always takes "
        "its branch; test each compare with an instruction and its condition: .ELSEIF <cmp "
        "a,b>,cond"}},
      {"MASM's loops",
       {".REPEAT", ".UNTIL <BX eq 0>", ".WHILE NC", ".WEND", ".WHILE TRUE", ".BREAK .IF cx == 0",
        ".WEND", ".LOOP ax", ".LEND"},
       {"2: 'eq' is MASM syntax, not a condition: .UNTIL always jumps back; write .UNTIL <cmp "
        "BX,0>,E",
        "3: 'NC' is a condition written as the instruction: .WHILE never leaves the loop; write "
        ".WHILE ,NC",
        "5: 'TRUE' is written as an instruction, which no assembler takes; write .WHILE alone, "
        "which loops until a .BREAK",
        "6: '.IF' is MASM syntax, not a condition: .BREAK always breaks out; write .BREAK <cmp "
        "cx,0>,E",
        "8: 'ax' alone is MASM's test for nonzero, not an instruction: .LOOP never leaves the "
        "loop; write .LOOP <test ax,ax>,NZ"}},
      {"MASM's zero? and overflow? are flags like carry?",
       {".IF zero?", ".ELSEIF overflow?", ".ELSEIF !overflow?", ".ENDIF"},
       {"1: 'zero?' is MASM syntax, not a condition: .IF always takes its branch; write .IF ,Z",
        "2: 'overflow?' is MASM syntax, not a condition: .ELSEIF always takes its branch; write "
        ".ELSEIF ,O",
        "3: '!' is MASM syntax, not a condition: .ELSEIF always takes its branch; write .ELSEIF "
        ",NO"}},
      {"an instruction that jumps by itself needs no condition",
       {".IF <jcxz done>", ".ELSEIF <loop again>", ".ELSEIF jnz .next", ".ENDIF", ".WHILE <jz out>",
        ".WEND"},
       {}},
      {"NASM local labels without a colon before an instruction",
       {".IF ,Z", ".ENDIF", ".loop   cmp cl,11", ".while  mov ax,1", ".else inc ax",
        ".repeat: dec cx", ".break  jmp .loop"},
       {}},
      {"NASM struc fields named like directives",
       {".IF ,Z", ".ENDIF", "struc key", ".case   resb 1", ".switch resw 1", ".if     dd 0",
        "endstruc"},
       {}},
      {"the same names before a directive's operand are misspelt directives",
       {".IF ,Z", ".ENDIF", ".while dec cx,NZ", ".if ax == 1", ".until", ".loop"},
       {"3: '.while' is copied as an ordinary line; directives are in capitals: .WHILE",
        "4: '.if' is copied as an ordinary line; directives are in capitals: .IF",
        "5: '.until' is copied as an ordinary line; directives are in capitals: .UNTIL",
        "6: '.loop' is copied as an ordinary line; directives are in capitals: .LOOP"}},
      {"a plain .IF operand cut at a condition that is not one",
       {".IF <cmp ax,bx>,1Z", ".ENDIF"},
       {"1: no condition letters follow the comma, so the rest is dropped; write them right after "
        "it"}},
      {"a comment in a bracketed .SWITCH operand is the user's",
       {".SWITCH <al ; x>", ".SWEND"},
       {}},
      {"a label alone", {"x:", ".IF ,Z", "y:", ".ENDIF", "z:"}, {}},
  };
  for (const Case& c : cases) check(c);
}

// A file written for another assembler's own high-level directives (lower
// case throughout, none of vorka's in capitals) gets one note, at its first
// such name; a file with vorka's directives gets each warning at its line.
TEST(Warnings, AnotherAssemblersDirectives) {
  const std::string note =
      " more directive name%s in lower case are copied unchanged, as the file has no directive in "
      "capitals: it is written for another assembler's own; vorka expands only its own, in "
      "capitals";
  auto noteFor = [&](const char* first, int64_t more) {
    std::string text = note;
    text.replace(text.find("%s"), 2, more == 1 ? "" : "s");
    return "'" + std::string(first) + "' and " + std::to_string(more) + text;
  };
  const Case cases[] = {
      {"MASM's own, in lower case",
       {"  mov ax,1", "  .if eax == 1", "  .while ecx", "  .endw", "  .endif"},
       {"2: " + noteFor(".if", 3)}},
      {"two names", {".repeat", ".until ,Z"}, {"1: " + noteFor(".repeat", 1)}},
      {"one name alone is warned as it is",
       {"  .endif"},
       {"1: '.endif' is copied as an ordinary line; directives are in capitals: .ENDIF"}},
      {"a directive in capitals later lets them out at their lines",
       {".if ax,Z", ".endif", ".IF ,Z", ".ENDIF"},
       {"1: '.if' is copied as an ordinary line; directives are in capitals: .IF",
        "2: '.endif' is copied as an ordinary line; directives are in capitals: .ENDIF"}},
      {"names in capitals or mixed case are warned at once",
       {".ENDW", ".While", ".endif"},
       {"1: '.ENDW' is not a vorka directive and is copied unchanged; close a .WHILE with .WEND",
        "2: '.While' is copied as an ordinary line; directives are in capitals: .WHILE",
        "3: '.endif' is copied as an ordinary line; directives are in capitals: .ENDIF"}},
  };
  for (const Case& c : cases) check(c);

  // Past the names held back, the file is taken for another assembler's
  // even when a directive in capitals comes after them.
  std::vector<std::string> many(kMostHeldLowerCase + 6, "  .endif");
  many.push_back(".IF ,Z");
  many.push_back(".endif");
  many.push_back(".ENDIF");
  Warned w = warn(many);
  ASSERT_EQ(w.warnings.size(), 1u);
  EXPECT_EQ(w.warnings[0].line, 1);
  EXPECT_EQ(w.warnings[0].message, noteFor(".endif", static_cast<int64_t>(kMostHeldLowerCase) + 6));
  EXPECT_EQ(w.warnings[0].begin, 2u);
  EXPECT_EQ(w.warnings[0].end, 8u);
  EXPECT_FALSE(w.warnings[0].hasFix);
}

// Correct programs stay silent: the examples and the fixtures vorka is held
// to, whole.
TEST(Warnings, CorrectProgramsAreSilent) {
  // The root is found from this source's own path, cut at the last /expand/, so a directory of
  // that name higher up does no harm. The path the compiler was given must contain that part, or
  // resize would throw.
  std::string root = __FILE__;
  root.resize(root.rfind("/expand/"));
  for (const char* name :
       {"examples/demo.A", "examples/nasm-project/countdown.A", "tests/fixtures/if_branches.A",
        "tests/fixtures/labels.A", "tests/fixtures/loop_if_switch.A",
        "tests/fixtures/repeat_until.A", "tests/fixtures/switch_default.A",
        "tests/fixtures/switch_nested.A", "tests/fixtures/while_break_cntnu.A",
        "tests/fixtures/while_one_line.A"}) {
    std::string text = readFile(root + "/" + name);
    // An empty text would give no lines and no warnings, and the row would pass without testing
    // anything.
    ASSERT_FALSE(text.empty()) << name;
    std::vector<std::string> source;
    size_t from = 0;
    // from ends just past the last line feed. For the text a, line feed, b it is 2 while the size
    // is 3, so b is added below as a line without an end.
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      source.push_back(text.substr(from, end - from));
    bool lastLineEnds = from == text.size();
    if (!lastLineEnds) source.push_back(text.substr(from));
    EXPECT_EQ(warningsFor(source, lastLineEnds), std::vector<std::string>{}) << name;
  }
}

}  // namespace
