// The in-memory expansion that tools use gives what the program writes, and
// maps every output line back to the source line that made it.
#include "expand/expand_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

const std::string kDir = VORKA_FIXTURES;
const char* const kFixtures[] = {
    "if_branches",  "if_rejected",    "labels",        "left_open",         "loop_if_switch",
    "repeat_until", "switch_default", "switch_nested", "while_break_cntnu", "while_one_line"};

// The options a tool may pass, each with the words that ask the program for
// the same.
struct OptionCase {
  const char* words;
  TextOptions options;
};

std::vector<OptionCase> optionCases() {
  std::vector<OptionCase> cases(5);
  cases[0].words = "";
  cases[1].words = "-W";
  cases[1].options.expansion.warnings = true;
  cases[2].words = "--line-markers";
  cases[2].options.expansion.lineMarkers = true;
  cases[3].words = "--messages=gnu -W";
  cases[3].options.expansion.messages = MessageStyle::Gnu;
  cases[3].options.expansion.warnings = true;
  cases[4].words = "--nasm-labels";
  for (OptionCase& c : cases) c.options.sourceName = "";
  return cases;
}

TEST(ExpandText, WritesWhatTheProgramWritesUnderEachOption) {
  for (const OptionCase& c : optionCases()) {
    for (const char* name : kFixtures) {
      SCOPED_TRACE(std::string(name) + " " + c.words);
      std::string source = readFile(kDir + "/" + name + ".A");
      std::string dir = makeScratchDir();
      writeFile(dir + "/" + name + ".A", source);
      ProcessRun run = runVorka(dir, std::string(c.words) + " " + name);
      TextOptions options = c.options;
      options.sourceName = std::string(name) + ".A";
      if (std::string(c.words) == "--nasm-labels") options.labelPrefix = "..@" + std::string(name);
      TextExpansion e = expandText(source, options);
      EXPECT_EQ(e.output, readFile(dir + "/" + name + ".ASM"));
      EXPECT_EQ(e.status, run.status);
      // The program's error stream has the progress count and its blanking
      // besides the reports.
      EXPECT_NE(run.errorStream.find(e.errors), std::string::npos) << e.errors;
    }
  }
}

TEST(ExpandText, MapsEachOutputLineToItsSourceLine) {
  std::string source = lines({"start: mov ax,1", "  .IF ax,Z", "  nop", "  .ENDIF", "", "done"});
  TextExpansion e = expandText(source, TextOptions());
  ASSERT_EQ(e.lineStarts.size(), 7u);
  // Each output line, with the source line that made it.
  const std::pair<std::string, int64_t> expected[] = {
      {"start:", 1},     {" mov ax,1", 1}, {";  .IF ax,Z", 2}, {"  ax", 2},
      {"  jnz\t_f1", 2}, {"  nop", 3},     {";  .ENDIF", 4},   {"  _f1:", 4},
      {"  _e1:", 4},     {"", 5},          {"done", 6}};
  size_t at = 0;
  for (const auto& [text, line] : expected) {
    SCOPED_TRACE(text);
    size_t end = e.output.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(e.output.substr(at, end - at), text);
    EXPECT_EQ(sourceLineAt(e, at), line);
    at = end + 2;
  }
  EXPECT_EQ(at, e.output.size());
  EXPECT_EQ(sourceLineAt(e, e.output.size()), 0);
}

TEST(ExpandText, KeepsEachProblemAsARecord) {
  std::string source = lines({".WHILE ax,Z", ".ENDIF", ".IF bx,Z", "  .REPEAT"});
  TextExpansion e = expandText(source, TextOptions());
  ASSERT_EQ(e.diagnostics.size(), 4u);
  const int64_t lines[] = {2, 4, 3,
                           1};  // the misplaced .ENDIF, then the open ones, innermost first
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e.diagnostics[i].line, lines[i]) << i;
    EXPECT_EQ(e.diagnostics[i].severity, Severity::Error);
  }
  EXPECT_EQ(e.status, 4);
}

// Each misplaced directive's record: its keyword's columns, the directive
// named as written, and the structure in the way with the line it opened on.
TEST(ExpandText, NamesTheDirectivesOfAMisnesting) {
  struct Case {
    std::vector<std::string> source;
    int64_t line;
    size_t begin, end;
    const char* message;
    int64_t relatedLine;
    const char* relatedMessage;
  };
  const Case cases[] = {
      {{"  .REPEAT", "  .IF ax,Z", "  .WEND", "  .ENDIF", "  .UNTIL ,Z"},
       3,
       2,
       7,
       ".WEND w/ no .LOOP open: the .IF at line 2 is still open",
       2,
       "the .IF is still open"},
      {{"x: .UNTIL ,Z"}, 1, 3, 9, ".UNTIL w/ no .LOOP open", 0, ""},
      {{".SWITCH ax", "\t.CNTNU", ".SWEND"},
       2,
       1,
       7,
       ".CNTNU w/ no .LOOP open: the .SWITCH at line 1 is not a loop",
       1,
       "the .SWITCH is not a loop"},
      {{".LOOP", ".SWITCH ax", ".CASE 1", ".IF ,Z", ".DEFAULT", ".ENDIF", ".SWEND", ".LEND"},
       5,
       0,
       8,
       ".DEFAULT w/o .SWITCH: the .IF at line 4 is still open",
       4,
       "the .IF is still open"},
      {{".WHILE ax,Z", "  .ELSEIF ,C", ".WEND"},
       2,
       2,
       9,
       ".ELSEIF w/o .IF: the .WHILE at line 1 is still open",
       1,
       "the .WHILE is still open"},
      {{".IF ,Z", ".BREAK", ".ENDIF"},
       2,
       0,
       6,
       ".BREAK not within a .SWITCH/.LOOP structure",
       0,
       ""},
      // A stray carriage return is no column: vorka drops it.
      {{".IF ,Z", " \r .SWEND", ".ENDIF"},
       2,
       2,
       8,
       ".SWEND w/o opening .SWITCH: the .IF at line 1 is still open",
       1,
       "the .IF is still open"},
      // Left open: at the opener, named as written.
      {{"  nop", "    .REPEAT"}, 2, 4, 11, ".REPEAT never closed", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string source;
    for (const std::string& l : c.source) source += l + "\n";
    TextExpansion e = expandText(source, TextOptions());
    ASSERT_EQ(e.diagnostics.size(), 1u);
    const Diagnostic& d = e.diagnostics[0];
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.line, c.line);
    EXPECT_EQ(d.begin, c.begin);
    EXPECT_EQ(d.end, c.end);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.relatedLine, c.relatedLine);
    EXPECT_EQ(d.relatedMessage, c.relatedMessage);
    // The program's own text stays the plain one.
    EXPECT_EQ(e.errors.find(": the "), std::string::npos) << e.errors;
  }
}

// Under -W the records are the warnings the program says, each with its
// range and fix, down to those the end of the input brings: the note for a
// file of another assembler's directives and text hidden by a ^Z.
TEST(ExpandText, WarnsAsTheProgramWarns) {
  const std::string sources[] = {
      lines({"  .if eax == 1", "  inc eax", "  .endif"}),
      std::string(".IF ,Z\n.ENDIF\n\x1a\x1a\0\n", 18),
      std::string(".IF ,Z\n.ENDIF\n\x1a\0ret\n", 19),
      lines({".IF ax == 1", ".ENDIF", ".while dec cx,NZ", ".endw"}),
  };
  TextOptions options;
  options.expansion.warnings = true;
  options.expansion.messages = MessageStyle::Gnu;
  options.sourceName = "x.A";
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    std::string dir = makeScratchDir();
    writeFile(dir + "/x.A", source);
    ProcessRun run = runVorka(dir, "--messages=gnu -W x");
    TextExpansion e = expandText(source, options);
    EXPECT_EQ(e.errors, run.errorStream);
    EXPECT_EQ(e.output, readFile(dir + "/x.ASM"));
    size_t said = 0;
    for (size_t at = 0; (at = e.errors.find(": warning: ", at)) != std::string::npos; ++at) ++said;
    ASSERT_EQ(e.diagnostics.size(), said);
    for (const Diagnostic& d : e.diagnostics) {
      EXPECT_EQ(d.severity, Severity::Warning);
      EXPECT_NE(e.errors.find("x.A:" + std::to_string(d.line) + ": warning: " + d.message + "\n"),
                std::string::npos)
          << d.message;
    }
  }
  // The fix of a record is the line's own rewrite.
  TextExpansion e = expandText(lines({".IF ax == 1", ".ENDIF"}), options);
  ASSERT_EQ(e.diagnostics.size(), 1u);
  EXPECT_EQ(e.diagnostics[0].begin, 4u);
  EXPECT_EQ(e.diagnostics[0].end, 11u);
  ASSERT_TRUE(e.diagnostics[0].hasFix);
  EXPECT_EQ(e.diagnostics[0].fix.text, "<cmp ax,1>,E");
}

}  // namespace
