/*
 * Judges one source line at a time and appends advice texts, before that line is expanded. An
 * ordinary line updates the macro depth and is checked for near misses of a directive; a directive
 * that fits the open structures goes through the operand checks, then the branch order, then the
 * macro check. WarningState carries flags from line to line, so lines must come in source order,
 * with the stack as it stood before each. Column positions come from pointer differences, so the
 * recognised fields must be views into the same line.
 */
#include "expand/warnings.h"

#include "expand/jumps.h"

namespace {

using std::string_view;
constexpr size_t kNone = string_view::npos;

// Where char is signed, a byte above 127 would be negative; the cast keeps it in 0 to 255 for
// isBlank and isLetter.
unsigned char byteAt(string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

char upperOf(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Equal but for the case of ASCII letters.
bool sameWord(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperOf(a[i]) != upperOf(b[i])) return false;
  return true;
}

bool isOneOf(string_view word, std::initializer_list<string_view> words) {
  for (string_view w : words)
    if (sameWord(word, w)) return true;
  return false;
}

std::string upperCase(string_view s) {
  std::string u(s);
  for (char& c : u) c = upperOf(c);
  return u;
}

size_t blanksEnd(string_view s, size_t i) {
  while (i < s.size() && isBlank(byteAt(s, i))) ++i;
  return i;
}

size_t lettersEnd(string_view s, size_t i) {
  while (i < s.size() && isLetter(byteAt(s, i))) ++i;
  return i;
}

// Letters for a message (conditions and jumps are letters only): long runs
// are cut, so that a warning stays one short line.
std::string shown(string_view letters) {
  if (letters.size() <= 8) return std::string(letters);
  return std::string(letters.substr(0, 8)) + "...";
}

// The first c in s from `from` on outside quotes, or kNone; a quote with no
// partner later on runs to the end, as it does for recognition.
size_t findOutsideQuotes(string_view s, char c, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (s[i] == '\'' || s[i] == '"') {
      // Lands on the closing quote, which the loop's ++i then steps over: in the text ';' ; x the
      // quoted semicolon is skipped and the one at index 4 is found.
      i = s.find(s[i], i + 1);
      if (i == kNone) return kNone;
    }
  }
  return kNone;
}

// The keyword a word spells in any case, or an empty view.
string_view keywordIgnoringCase(string_view word) {
  for (const KeywordName& k : kKeywordNames)
    if (sameWord(word, k.name)) return k.name;
  return {};
}

// Structured directives of MASM and its kin that vorka spells otherwise.
struct ForeignName {
  string_view name;
  const char* hint;
};
constexpr ForeignName kForeignNames[] = {
    {"ENDW", "close a .WHILE with .WEND"},
    {"ENDWHILE", "close a .WHILE with .WEND"},
    {"ENDLOOP", "close a .LOOP with .LEND"},
    {"ENDSW", "close a .SWITCH with .SWEND"},
    {"ENDSWITCH", "close a .SWITCH with .SWEND"},
    {"CONTINUE", "write .CNTNU"},
    {"UNTILCXZ", "count down with .UNTIL dec cx,Z"},
    {"ELSIF", "write .ELSEIF"},
    {"ELIF", "write .ELSEIF"},
};

// Every jump mnemonic of the 8086, as vorka writes them (lower case).
bool isJump(string_view jump) {
  static constexpr string_view kJumps[] = {
      "jz",  "jnz", "je",   "jne", "jc",  "jnc", "ja",   "jna", "jae",  "jnae", "jb",
      "jnb", "jbe", "jnbe", "jg",  "jng", "jge", "jnge", "jl",  "jnl",  "jle",  "jnle",
      "jo",  "jno", "js",   "jns", "jp",  "jnp", "jpe",  "jpo", "jcxz",
  };
  // The match is exact, and jcxz has no negated partner in the list, so a condition CXZ fails
  // wherever its inverse is written.
  for (string_view j : kJumps)
    if (jump == j) return true;
  return false;
}

bool usesCondition(DirectiveCode code) {
  return code == kIf || code == kElseIf || code == kLoopOpen || code == kLoopClose ||
         code == kBreak || code == kContinue;
}

// Where the jump written is the inverse of the condition (the condition is
// the one to go on, or on a closer the one to leave).
bool writesInverse(DirectiveCode code) {
  return code == kIf || code == kElseIf || code == kLoopOpen || code == kLoopClose;
}

bool takesNoOperand(DirectiveCode code) {
  return code == kElse || code == kEndIf || code == kDefault || code == kSwitchEnd;
}

// Whether the directive fits the open structures, so that vorka expands it;
// a misplaced one is reported by the run and gets no warning here.
bool fits(DirectiveCode code, const NestStack& stack) {
  // A closer needs its own kind innermost, while .BREAK and .CNTNU accept an index of 0 or more
  // from a stack search. Openers take the default and fit anywhere, even on an empty stack.
  switch (code) {
    case kElseIf:
    case kElse:
    case kEndIf:
      return innermostIs(stack, NestIf);
    case kBreak:
      return innermostBreakable(stack) >= 0;
    case kContinue:
      return innermostLoop(stack) >= 0;
    case kLoopClose:
      return innermostIs(stack, NestLoop);
    case kCase:
    case kDefault:
    case kSwitchEnd:
      return innermostIs(stack, NestSwitch);
    default:
      return true;
  }
}

// What a directive without its condition does.
const char* alwaysDoes(DirectiveCode code) {
  switch (code) {
    case kLoopOpen:
      return "never leaves the loop";
    case kLoopClose:
      return "always jumps back";
    case kBreak:
      return "always breaks out";
    case kContinue:
      return "always jumps to the top";
    default:
      return "always takes its branch";
  }
}

// MASM's expression syntax in an operand, outside quotes and before a
// comment: the first such token, or an empty view.
string_view masmToken(string_view operand, bool bracketed) {
  size_t end = findOutsideQuotes(operand, ';', 0);
  if (end == kNone) end = operand.size();
  // A bracketed operand starts at 1, or its opening < could pair with a following = and be taken
  // for <=.
  for (size_t i = bracketed ? 1 : 0; i < end; ++i) {
    char c = operand[i];
    if (c == '\'' || c == '"') {
      i = operand.find(c, i + 1);
      if (i == kNone || i >= end) return {};
      continue;
    }
    // At the last byte before end the view is one byte long, so a pair never takes in the
    // comment's semicolon or reads past the operand.
    string_view two = operand.substr(i, i + 1 < end ? 2 : 1);
    // Pairs are tried before single characters; otherwise != would be reported as a lone '!'.
    for (string_view t : {"==", "!=", "&&", "||", "<=", ">="})
      if (two == t) return t;
    if (c == '!') return "!";
    if (!bracketed && (c == '<' || c == '>')) {
      // Both neighbours count, since either half of a shift may be the current byte: in 1<<2 the
      // first < sees its twin ahead and the second sees it behind.
      bool doubled = (i > 0 && operand[i - 1] == c) || (i + 1 < end && operand[i + 1] == c);
      if (!doubled) return operand.substr(i, 1);
    }
    if (c == '?') {
      // Walks back from the ? over the letters before it: in carry? the mark is at 5 and from
      // drops to 0, so six characters are returned. Any other word before a ? is passed over.
      size_t from = i;
      while (from > 0 && isLetter(byteAt(operand, from - 1))) --from;
      string_view flag = operand.substr(from, i - from);
      if (isOneOf(flag, {"carry", "zero", "sign", "overflow", "parity"}))
        return operand.substr(from, i + 1 - from);
    }
  }
  return {};
}

// Whether the text after a condition, or after a comma, is more than blanks
// and a comment: vorka drops it.
bool dropsText(string_view after) {
  size_t i = blanksEnd(after, 0);
  return i < after.size() && after[i] != ';';
}

// The warnings for the condition of a directive that takes one, on a line
// without its line end.
void conditionWarnings(string_view line, string_view keyword, const Directive& d,
                       std::vector<std::string>& out) {
  const LineFields& f = d.fields;
  size_t opBegin =
      blanksEnd(line, static_cast<size_t>(keyword.data() + keyword.size() - line.data()));
  string_view operand = line.substr(opBegin);
  // A null instruction pointer must leave here, because the subtraction below is meaningful only
  // within the line's own bytes.
  if (operand.empty() || operand[0] == ';' || f.instruction.data() == nullptr) return;
  bool bracketed = operand[0] == '<';
  // In .IF <cmp ax,bx>,E the instruction starts at 5 and is 9 bytes long, so instrEnd is 14, the
  // position of the '>'. In .WHILE dec cx,NZ it is 13, the comma itself.
  size_t instrEnd = static_cast<size_t>(f.instruction.data() - line.data()) + f.instruction.size();

  // The comma the condition follows: the one that ended a plain instruction,
  // or the first one after the ">".
  string_view condition = f.condition;
  // Condition letters sit right after their comma, so stepping back one byte finds it. Without
  // letters, a bracketed operand is searched from the '>' on, which keeps commas inside the
  // brackets out, and a plain one has its comma where the instruction stopped, unless it ran to
  // the line's end.
  size_t comma = !condition.empty()       ? static_cast<size_t>(condition.data() - line.data()) - 1
                 : bracketed              ? line.find(',', instrEnd)
                 : instrEnd < line.size() ? instrEnd
                                          : kNone;
  // A comma in a comment still ends the operand, and letters after it still
  // make a condition.
  bool commaInComment =
      comma != kNone && (bracketed ? line.substr(instrEnd, comma - instrEnd).find(';') != kNone
                                   : findOutsideQuotes(f.instruction, ';', 0) != kNone);
  if (!condition.empty()) {
    if (commaInComment) {
      out.push_back("the condition '" + shown(condition) +
                    "' is taken from the comment; put ',cond' before the ';'");
      return;
    }
    std::string jump =
        writesInverse(d.code) ? inverseJumpText(condition) : directJumpText(condition);
    if (!isJump(jump)) {
      std::string what = "condition '" + shown(condition) + "' makes " + shown(jump) + ", which ";
      // Trying the capitals tells a mistake in case from an unknown condition: pe on .ELSEIF makes
      // jnpe, which is not listed, but PE makes a listed jump and gets the advice on capitals.
      std::string upper = upperCase(condition);
      if (writesInverse(d.code) && upper == "CXZ") {
        out.push_back(what + "does not exist; jcxz has no inverse: use <test cx,cx>,Z");
      } else if (isJump(writesInverse(d.code) ? inverseJumpText(upper) : directJumpText(upper))) {
        out.push_back(
            what + "no assembler knows; " +
            (condition[0] == 'n' ? "only a capital N negates: write " : "write it in capitals: ") +
            upper);
      } else {
        out.push_back(what + "is no 8086 jump; use a jump's suffix such as Z, NC or BE");
      }
    }
    // Runs after a bad jump too, so one line can earn both warnings. In .IF <cmp ax,bx>,E more the
    // comma is at 15 and the condition ends at 17, leaving a blank and the word more.
    size_t conditionEnd = comma + 1 + condition.size();
    if (dropsText(line.substr(conditionEnd)))
      out.push_back("the text after the condition '" + shown(condition) +
                    "' is dropped; end the operand there or start a comment with ';'");
    return;
  }

  if (comma != kNone && !commaInComment) {
    string_view after = line.substr(comma + 1);
    size_t letters = blanksEnd(after, 0);
    size_t lettersTo = lettersEnd(after, letters);
    // letters is above 0 only when a blank follows the comma. For the tail ' E' it is 1 and
    // lettersTo is 2, so E is the condition that was lost.
    if (letters > 0 && lettersTo > letters) {
      std::string c = shown(after.substr(letters, lettersTo - letters));
      out.push_back("a blank after the comma drops the condition '" + c + "'; write '," + c +
                    "' with no blank");
      return;
    }
    if (dropsText(after)) {
      out.push_back(bracketed ? "no condition letters follow the comma, so the rest is dropped; "
                                "write them right after it"
                              : "the instruction ends at its first comma and the rest is "
                                "dropped; put it in <>: <mov ax,1>");
      return;
    }
  }
  // Comes before the check for a missing condition: .IF ax == 1 would otherwise be told to add ,E,
  // which would hide the real trouble.
  string_view token = masmToken(operand, bracketed);
  if (!token.empty()) {
    out.push_back("'" + std::string(token) + "' is MASM syntax, not a condition: " +
                  std::string(keyword) + " " + alwaysDoes(d.code) + "; write <cmp ax,1>,E");
    return;
  }
  string_view instruction = f.instruction;
  size_t m = blanksEnd(instruction, 0);
  string_view mnemonic = instruction.substr(m, lettersEnd(instruction, m) - m);
  if (mnemonic.empty()) return;
  // A branch with no test is pointless whatever its instruction, but an endless loop around lodsb
  // can be meant, so the other directives are warned about for cmp and test alone, whose result is
  // just flags.
  if (d.code == kIf || d.code == kElseIf) {
    out.push_back(std::string(keyword) + " has an instruction but no condition, so it " +
                  alwaysDoes(d.code) + "; add a condition: ,E");
  } else if (isOneOf(mnemonic, {"cmp", "test"})) {
    out.push_back("'" + std::string(mnemonic) + "' on " + std::string(keyword) +
                  " with no condition: it " + alwaysDoes(d.code) + "; add a condition: ,E");
  }
}

// A plain .SWITCH or .CASE operand ends at its first comma outside quotes.
void switchOperandWarnings(string_view line, const Directive& d, std::vector<std::string>& out) {
  const LineFields& f = d.fields;
  size_t m = blanksEnd(f.instruction, 0);
  if (f.instruction.data() == nullptr || m == f.instruction.size()) {
    out.push_back(d.code == kSwitch
                      ? ".SWITCH has no operand, so each .CASE compares nothing; name the value: "
                        ".SWITCH al"
                      : ".CASE has no value, so its compare lacks an operand; give it: .CASE 13");
    return;
  }
  size_t opBegin = static_cast<size_t>(f.instruction.data() - line.data());
  bool bracketed = opBegin > 0 && line[opBegin - 1] == '<';
  if (bracketed) return;
  size_t semicolon = findOutsideQuotes(f.instruction, ';', 0);
  if (semicolon != kNone) {
    if (d.code != kSwitch) return;  // a comment at the end of a compare is harmless
    // For al ; key the value is 'al ' and, once trimmed, 'al', so the hint reads .SWITCH <al>. A
    // value over 24 bytes is replaced by a fixed word.
    string_view value = f.instruction.substr(0, semicolon);
    while (!value.empty() && isBlank(static_cast<unsigned char>(value.back())))
      value.remove_suffix(1);
    std::string fix = value.size() <= 24 ? "<" + std::string(value) + ">" : "<operand>";
    out.push_back(
        "a comment in a plain .SWITCH operand goes into every compare; write "
        ".SWITCH " +
        fix + " ; comment");
    return;
  }
  size_t instrEnd = opBegin + f.instruction.size();
  if (instrEnd < line.size() && dropsText(line.substr(instrEnd + 1)))
    out.push_back(d.code == kCase ? ".CASE takes its value up to the first comma and drops the "
                                    "rest; give one value to each .CASE"
                                  : ".SWITCH takes its operand up to the first comma and drops "
                                    "the rest; put it in <>");
}

WarningLevel& levelAt(WarningState& state, int64_t level) {
  // Grows the list to make index n valid; growth may move the entries, so a reference from here
  // lasts until the next call that grows it. The level must not be negative.
  size_t n = static_cast<size_t>(level);
  if (state.levels.size() <= n) state.levels.resize(n + 1);
  return state.levels[n];
}

void orderWarnings(WarningState& state, DirectiveCode code, const NestStack& stack,
                   std::vector<std::string>& out) {
  switch (code) {
    case kIf:
    case kLoopOpen:
    case kSwitch:
      // The structure will open one level above the current stack, which has not yet seen this
      // line. A fresh entry clears flags left by an earlier structure at that level.
      levelAt(state, stack.level + 1) = WarningLevel();
      return;
    case kElseIf:
    case kElse: {
      WarningLevel& level = levelAt(state, stack.level);
      // Tested before the flag is set, so the first .ELSE passes silently and a later branch at
      // this level is warned about.
      if (level.elseSeen)
        out.push_back(code == kElse
                          ? "a second .ELSE in one .IF is never reached; make the first "
                            "an .ELSEIF or drop one"
                          : ".ELSEIF after the .ELSE of its .IF is never reached; move it "
                            "before the .ELSE");
      if (code == kElse) level.elseSeen = true;
      return;
    }
    case kCase: {
      WarningLevel& level = levelAt(state, stack.level);
      // Warns at most once in a .SWITCH, and not when the .DEFAULT itself was already reported,
      // since moving it cures both. After .CASE 1 and .DEFAULT, .CASE 2 is reported and .CASE 3 is
      // not.
      if (level.defaultSeen && !level.defaultWarned && !level.caseAfterWarned) {
        out.push_back(
            ".CASE after the .DEFAULT is tested only after the default's body ran; "
            "put .DEFAULT last");
        level.caseAfterWarned = true;
      }
      level.caseSeen = true;
      return;
    }
    case kDefault: {
      WarningLevel& level = levelAt(state, stack.level);
      if (level.defaultSeen) {
        out.push_back(
            "a second .DEFAULT in one .SWITCH runs only after the first one's body; "
            "keep one, last");
        level.defaultWarned = true;
      } else if (!level.caseSeen) {
        out.push_back(
            ".DEFAULT before any .CASE always runs and falls into the first compare; "
            "put it after the last .CASE");
        level.defaultWarned = true;
      }
      level.defaultSeen = true;
      return;
    }
    default:
      return;
  }
}

// MASM's macro and repeat blocks and NASM's, all of whose bodies are
// expanded more than once or not at all.
void trackMacros(WarningState& state, string_view leadingWord, string_view line) {
  size_t i = 0;
  auto nextWord = [&]() {
    i = blanksEnd(line, i);
    // i is shared by both calls, so the second word starts where the first stopped. A word also
    // stops at ';' or ',' without passing it, so a comment line yields two empty words.
    size_t from = i;
    while (i < line.size() && !isBlank(byteAt(line, i)) && line[i] != ';' && line[i] != ',') ++i;
    return line.substr(from, i - from);
  };
  // A leading word was cut off the line already; in clamp MACRO reg the first is then clamp and
  // the scan finds MACRO as the second.
  string_view first = leadingWord.empty() ? nextWord() : leadingWord;
  string_view second = nextWord();
  bool opens = isOneOf(first, {"%macro", "%imacro", "%rmacro", "%irmacro", "%rep", "MACRO", "REPT",
                               "REPEAT", "IRP", "IRPC", "FOR", "FORC", "WHILE"}) ||
               sameWord(second, "MACRO");
  if (opens) {
    ++state.macroDepth;
    state.macroWarned = false;
  } else if (state.macroDepth > 0 && isOneOf(first, {"%endmacro", "%endm", "%endrep", "ENDM"})) {
    // Not reached at depth 0, so a stray ENDM cannot push the count below zero and hide the next
    // macro.
    --state.macroDepth;
  }
}

// An ordinary line that looks like a directive.
void lookalikeWarnings(string_view rest, std::vector<std::string>& out) {
  size_t dot = blanksEnd(rest, 0);
  if (dot == rest.size() || rest[dot] != '.') return;
  size_t end = lettersEnd(rest, dot + 1);
  string_view word = rest.substr(dot + 1, end - dot - 1);
  if (word.empty()) return;
  bool lineEnds = end == rest.size();
  char next = lineEnds ? '\0' : rest[end];
  // A colon is in neither group, so the local label .loop: stays silent although it spells a
  // keyword.
  bool glued = next == '<' || next == ',' || next == ';' || next == '(';
  bool blankNext = !lineEnds && isBlank(static_cast<unsigned char>(next));
  std::string written = "'." + std::string(word) + "'";
  string_view keyword = keywordIgnoringCase(word);
  if (!keyword.empty()) {
    std::string name = "." + std::string(keyword);
    if (word != keyword) {
      if (lineEnds || blankNext || glued)
        out.push_back(written +
                      " is copied as an ordinary line; directives are in capitals: " + name);
    } else if (lineEnds) {
      // The line feed is still part of rest, so reaching its end means a last line that has none.
      out.push_back(written +
                    " on a last line without a line end is copied as it is; end "
                    "the line");
    } else if (glued) {
      out.push_back(written +
                    " touching its operand is copied as an ordinary line; put a blank "
                    "after " +
                    name);
    }
    return;
  }
  if (!(lineEnds || blankNext || next == ';')) return;
  for (const ForeignName& f : kForeignNames)
    if (sameWord(word, f.name)) {
      out.push_back(written + " is not a vorka directive and is copied unchanged; " + f.hint);
      return;
    }
}

}  // namespace

void lineWarnings(WarningState& state, std::string_view rest, const Directive& d,
                  const NestStack& stack, std::vector<std::string>& out,
                  std::string_view leadingWord) {
  if (d.code == kOrdinaryLine) {
    trackMacros(state, leadingWord, rest);
    lookalikeWarnings(rest, out);
    return;
  }
  // Must precede orderWarnings, which would otherwise set flags on a structure the directive does
  // not belong to.
  if (!fits(d.code, stack)) return;
  string_view line = rest;
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  size_t dot = d.fields.indent.size();
  string_view keyword = line.substr(dot, lettersEnd(line, dot + 1) - dot);

  if (usesCondition(d.code)) conditionWarnings(line, keyword, d, out);
  if (d.code == kSwitch || d.code == kCase) switchOperandWarnings(line, d, out);
  if (takesNoOperand(d.code)) {
    size_t operand = blanksEnd(line, dot + keyword.size());
    if (operand < line.size() && line[operand] != ';')
      out.push_back(
          std::string(keyword) + " ignores its operands; " +
          (d.code == kElse ? "to test a condition write .ELSEIF" : "start a comment with ';'"));
  }
  orderWarnings(state, d.code, stack, out);
  // One warning covers a block: its first fitting directive speaks and the flag quiets the rest
  // until another block opens.
  if (state.macroDepth > 0 && !state.macroWarned) {
    out.push_back(std::string(keyword) +
                  " in a macro body writes fixed labels, so a second use defines them again; "
                  "use local labels");
    state.macroWarned = true;
  }
}
