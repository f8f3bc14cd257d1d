// Nothing is lost: in a random mix of ordinary lines, directive lines, labels
// and blank lines, every source line reaches the output in order. Ordinary
// lines come out unchanged, directives as their echo line, labels with a
// colon on a line of their own. What is left once those are matched up must
// be lines of the generated kinds (labels, jumps, compares, the instructions
// taken from operands), each standing right after a directive's echo line.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

// One line the output must show, and whether generated lines may follow it.
struct Visible {
  std::string text;
  bool isEcho;
};

struct Generated {
  std::string source;
  std::vector<Visible> visible;  // every line of the output that is not generated
  bool endsWithoutLineEnd = false;
  int problems = 0;
};

// Instructions that operands carry; they come out on lines of their own.
const char* const kInstructions[] = {"cmp ax,bx", "or al,al", "dec cx", "test si,si"};

// A generated line: after the directive's indent, a label, a jump, a compare,
// the switch comment or one of the instructions.
const std::regex& generatedLine() {
  static const std::regex pattern = [] {
    std::string alternatives =
        "_[bef][0-9]+:|j[a-z]+\t_[bef][0-9]+|cmp\t[^\t]*, [^\t]*|;[ \t]*switch arguement = .*";
    for (const char* instruction : kInstructions) alternatives += std::string("|") + instruction;
    return std::regex("[ \t]*(" + alternatives + ")");
  }();
  return pattern;
}

enum Kind { If, Loop, Switch };

struct Generator {
  std::mt19937_64 rng;
  std::vector<Kind> open;
  Generated out;
  long long serial = 0;

  size_t pick(size_t n) { return static_cast<size_t>(rng() % n); }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

  std::string indent() {
    const char* const kIndents[] = {"", " ", "\t", "    ", " \t "};
    return kIndents[pick(5)];
  }
  std::string condition() {
    const char* const kOperands[] = {" <cmp ax,bx>,E",   " <or al,al>,NZ", " ,C", " <dec cx>,NZ",
                                     " <test si,si>,PE", " <dec cx>",      "",    " ; why"};
    return kOperands[pick(8)];
  }

  // Whether a directive fits the structures open now, by the nesting rules.
  bool fits(const std::string& keyword) {
    bool any = !open.empty();
    Kind top = any ? open.back() : If;
    auto inside = [&](Kind k) {
      for (Kind o : open)
        if (o == k) return true;
      return false;
    };
    if (keyword == ".ELSEIF" || keyword == ".ELSE" || keyword == ".ENDIF") return any && top == If;
    if (keyword == ".WEND" || keyword == ".UNTIL" || keyword == ".LEND") return any && top == Loop;
    if (keyword == ".CASE" || keyword == ".DEFAULT" || keyword == ".SWEND")
      return any && top == Switch;
    if (keyword == ".BREAK") return inside(Loop) || inside(Switch);
    if (keyword == ".CNTNU") return inside(Loop);
    return true;  // the openers
  }

  void apply(const std::string& keyword) {
    if (!fits(keyword)) {
      ++out.problems;
      return;
    }
    if (keyword == ".IF") open.push_back(If);
    if (keyword == ".WHILE" || keyword == ".REPEAT" || keyword == ".LOOP") open.push_back(Loop);
    if (keyword == ".SWITCH") open.push_back(Switch);
    if (keyword == ".ENDIF" || keyword == ".WEND" || keyword == ".UNTIL" || keyword == ".LEND" ||
        keyword == ".SWEND")
      open.pop_back();
  }

  // A directive line without its line end; mostly one that fits.
  std::string directive(bool closing) {
    static const char* const kAll[] = {
        ".IF",    ".ELSEIF", ".ELSE",  ".ENDIF", ".WHILE",  ".REPEAT", ".LOOP",    ".BREAK",
        ".CNTNU", ".WEND",   ".UNTIL", ".LEND",  ".SWITCH", ".CASE",   ".DEFAULT", ".SWEND"};
    std::string keyword;
    if (closing) {
      Kind top = open.back();
      keyword = top == If ? ".ENDIF" : top == Loop ? ".LEND" : ".SWEND";
    } else if (chance(8)) {
      keyword = kAll[pick(16)];  // anything, fitting or not
    } else {
      for (int tries = 0; tries < 50; ++tries) {
        keyword = kAll[pick(16)];
        bool opener = keyword == ".IF" || keyword == ".WHILE" || keyword == ".REPEAT" ||
                      keyword == ".LOOP" || keyword == ".SWITCH";
        if (fits(keyword) && !(opener && open.size() > 6)) break;
      }
    }
    apply(keyword);
    std::string operands;
    if (keyword == ".SWITCH") {
      const char* const kSwitched[] = {" al", " word ptr [bx]", " 'x,y'"};
      operands = kSwitched[pick(3)];
    } else if (keyword == ".CASE") {
      const char* const kValues[] = {" 1", " -3", " 'a,b'", " \"q\""};
      operands = kValues[pick(4)];
    } else {
      operands = condition();
    }
    return indent() + keyword + operands;
  }

  std::string ordinary() {
    ++serial;
    std::string id = " o" + std::to_string(serial);
    switch (pick(9)) {
      case 0:
        return "";
      case 1:
        return indent() + "mov ax,bx ;" + id;
      case 2:
        return "\tint 21h" + id;
      case 3:
        return ";" + indent() + ".IF ax,Z" + id;  // a comment, not a directive
      case 4:
        return ".MODEL small" + id;
      case 5:
        return indent() + ".IFX ax,Z" + id;  // no blank after the keyword
      case 6:
        return indent() + ".if ax,Z" + id;  // keywords are upper case
      case 7:
        return "  db '\xe9\xff',0" + id;
      default:
        return "  .ENDIFX" + id;
    }
  }

  // Adds one source line and what the output must show for it.
  void line(bool closing, bool last) {
    std::string label;
    bool colon = false;
    if (!closing && chance(15)) {
      label = "L" + std::to_string(++serial);
      colon = chance(60);
      if (colon) label += chance(20) ? "::" : ":";
    }
    bool isDirective = closing || (!last && chance(45));
    std::string rest = isDirective ? directive(closing) : ordinary();
    // An empty last line without a line end is no line at all.
    while (last && rest.empty()) rest = ordinary();
    // A bare leading word runs on into the rest, so the rest must not start it.
    if (!label.empty() && !colon && (rest.empty() || rest[0] != ' ')) rest = " " + rest;
    bool noLineEnd = last && chance(50);
    std::string ending = noLineEnd ? "" : chance(50) ? "\r\n" : "\n";
    // A stray carriage return inside a line is dropped by the reader.
    std::string stored = label + rest;
    if (!stored.empty() && chance(5)) stored.insert(pick(stored.size()), "\r");
    out.source += stored + ending;

    std::string lineEnd = noLineEnd && !isDirective ? "" : "\r\n";
    std::string shownRest = isDirective ? ";" + rest : rest;
    if (colon) {
      out.visible.push_back({label, false});
      out.visible.push_back({shownRest, isDirective});
    } else {
      out.visible.push_back({label + shownRest, isDirective});
    }
    out.endsWithoutLineEnd = noLineEnd && !isDirective;
  }
};

Generated generate(uint64_t seed, int lineCount) {
  Generator g;
  g.rng.seed(seed);
  for (int i = 0; i < lineCount; ++i) g.line(false, false);
  while (!g.open.empty()) g.line(true, false);
  g.line(false, true);
  return g.out;
}

// Splits output text into lines at CR LF; a last piece without one is a line too.
std::vector<std::string> outputLines(const std::string& text, bool* lastHasLineEnd) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    out.push_back(text.substr(from, at - from));
  *lastHasLineEnd = from == text.size();
  if (!*lastHasLineEnd) out.push_back(text.substr(from));
  return out;
}

// Matches the output against what it must show; returns a description of the
// first mismatch, or "" when every visible line is there, in order, and all
// else is generated lines after echo lines.
std::string checkNothingLost(const Generated& g, const std::string& output) {
  bool lastHasLineEnd = true;
  std::vector<std::string> actual = outputLines(output, &lastHasLineEnd);
  if (lastHasLineEnd == g.endsWithoutLineEnd) return "wrong ending of the last line";
  size_t j = 0;
  bool generatedMayFollow = false;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (j < g.visible.size() && actual[i] == g.visible[j].text) {
      generatedMayFollow = g.visible[j].isEcho;
      ++j;
    } else if (!generatedMayFollow || !std::regex_match(actual[i], generatedLine())) {
      return "output line " + std::to_string(i + 1) + " '" + actual[i] + "' where '" +
             (j < g.visible.size() ? g.visible[j].text : "<end>") + "' was due";
    }
  }
  if (j != g.visible.size()) return "missing from the output: '" + g.visible[j].text + "'";
  return "";
}

// With every structure closed, each generated label is written once and
// every jump goes to a label that is written.
std::string checkLabels(const std::string& output) {
  static const std::regex kDefinition("\n[ \t]*(_[bef][0-9]+):\r");
  static const std::regex kTarget("\t(_[bef][0-9]+)\r");
  std::map<std::string, int> defined;
  for (std::sregex_iterator m(output.begin(), output.end(), kDefinition), e; m != e; ++m)
    if (++defined[(*m)[1]] > 1) return "label written twice: " + (*m)[1].str();
  for (std::sregex_iterator m(output.begin(), output.end(), kTarget), e; m != e; ++m)
    if (!defined.count((*m)[1])) return "jump to a label never written: " + (*m)[1].str();
  return "";
}

TEST(NothingLost, RandomMixesInMemory) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generated g = generate(seed, 300);
    MemoryRun run = runOnText(g.source);
    ASSERT_EQ(checkNothingLost(g, run.output), "");
    ASSERT_EQ(checkLabels("\n" + run.output), "");
    ASSERT_EQ(run.status, std::min(g.problems, 255));
    ASSERT_EQ(run.standardOutput, "\r\n");  // nothing was left open
  }
}

using NothingLostBinary = ScratchTest;

// The same through the binary, big enough that lines straddle read blocks.
TEST_F(NothingLostBinary, LargeRandomMixFromAFile) {
  Generated g = generate(20240601, 150000);
  ASSERT_GT(g.source.size(), 2u << 20);
  writeFile(dir + "/x.A", g.source);
  BoundedRun run = runBounded(dir, {"x"});
  reportPeak("a random mix of 150,000 lines", run);
  std::string output = readFile(dir + "/x.ASM");
  EXPECT_EQ(checkNothingLost(g, output), "");
  EXPECT_EQ(checkLabels("\n" + output), "");
  EXPECT_EQ(run.status, std::min(g.problems, 255));
  EXPECT_LT(run.peakRssKb, rssBoundKb(20));
}

}  // namespace
