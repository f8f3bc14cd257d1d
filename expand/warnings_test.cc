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
  EXPECT_EQ(warningsFor(c.source), c.warnings) << c.what;
}

TEST(Warnings, BlankAfterTheComma) {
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
  for (const Case& c : cases) check(c);
}

TEST(Warnings, ConditionsThatMakeNoJump) {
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

TEST(Warnings, KeywordAloneOnAnUnendedLastLine) {
  EXPECT_EQ(warningsFor({".IF ,Z", ".ENDIF"}, false),
            std::vector<std::string>{
                "2: '.ENDIF' on a last line without a line end is copied as it is; end the line"});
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
       {"1: .SWITCH has no operand, so each .CASE compares nothing; name the value: .SWITCH al",
        "2: .CASE has no value, so its compare lacks an operand; give it: .CASE 13",
        "3: .CASE has no value, so its compare lacks an operand; give it: .CASE 13"}},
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
      {"words that only look like macro lines",
       {"macro_count dw 0", "  mov ax,macro", "; %macro in a comment", "endmacro: nop", ".IF ,Z",
        ".ENDIF"},
       {}},
  };
  for (const Case& c : cases) check(c);
}

// Correct programs stay silent: the examples and the fixtures vorka is held
// to, whole.
TEST(Warnings, CorrectProgramsAreSilent) {
  std::string root = __FILE__;
  root.resize(root.rfind("/expand/"));
  for (const char* name :
       {"examples/demo.A", "examples/nasm-project/countdown.A", "tests/fixtures/if_branches.A",
        "tests/fixtures/labels.A", "tests/fixtures/loop_if_switch.A",
        "tests/fixtures/repeat_until.A", "tests/fixtures/switch_default.A",
        "tests/fixtures/switch_nested.A", "tests/fixtures/while_break_cntnu.A",
        "tests/fixtures/while_one_line.A"}) {
    std::string text = readFile(root + "/" + name);
    ASSERT_FALSE(text.empty()) << name;
    std::vector<std::string> source;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      source.push_back(text.substr(from, end - from));
    bool lastLineEnds = from == text.size();
    if (!lastLineEnds) source.push_back(text.substr(from));
    EXPECT_EQ(warningsFor(source, lastLineEnds), std::vector<std::string>{}) << name;
  }
}

}  // namespace
