#include "expand/warnings.h"

#include <utility>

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

// Letters only, and every one in lower case.
bool isLowerCase(string_view word) {
  for (char c : word)
    if (c < 'a' || c > 'z') return false;
  return !word.empty();
}

size_t blanksEnd(string_view s, size_t i) {
  while (i < s.size() && isBlank(byteAt(s, i))) ++i;
  return i;
}

size_t lettersEnd(string_view s, size_t i) {
  while (i < s.size() && isLetter(byteAt(s, i))) ++i;
  return i;
}

// Where the blanks before `to` begin, not before `from`.
size_t trimmedEnd(string_view s, size_t from, size_t to) {
  while (to > from && isBlank(byteAt(s, to - 1))) --to;
  return to;
}

string_view trimmed(string_view s) {
  size_t from = blanksEnd(s, 0);
  return s.substr(from, trimmedEnd(s, from, s.size()) - from);
}

// Letters for a message (conditions and jumps are letters only): long runs
// are cut, so that a warning stays one short line.
std::string shown(string_view letters) {
  if (letters.size() <= 8) return std::string(letters);
  return std::string(letters.substr(0, 8)) + "...";
}

// A piece of the line for a message, cut the same way at a greater length.
std::string shownText(string_view text) {
  if (text.size() <= 24) return std::string(text);
  return std::string(text.substr(0, 24)) + "...";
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

DirectiveCode codeOfKeyword(string_view keyword) {
  for (const KeywordName& k : kKeywordNames)
    if (keyword == k.name) return k.code;
  return kOrdinaryLine;
}

// Structured directives of MASM and its kin that vorka spells otherwise,
// with the vorka line that does their work.
struct ForeignName {
  string_view name;
  const char* hint;
  const char* vorka;
};
constexpr ForeignName kForeignNames[] = {
    {"ENDW", "close a .WHILE with .WEND", ".WEND"},
    {"ENDWHILE", "close a .WHILE with .WEND", ".WEND"},
    {"ENDLOOP", "close a .LOOP with .LEND", ".LEND"},
    {"ENDSW", "close a .SWITCH with .SWEND", ".SWEND"},
    {"ENDSWITCH", "close a .SWITCH with .SWEND", ".SWEND"},
    {"CONTINUE", "write .CNTNU", ".CNTNU"},
    {"UNTILCXZ", "count down with .UNTIL dec cx,Z", ".UNTIL dec cx,Z"},
    {"ELSIF", "write .ELSEIF", ".ELSEIF"},
    {"ELIF", "write .ELSEIF", ".ELSEIF"},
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

bool isRegister(string_view word) {
  return isOneOf(word,
                 {"al", "ah", "bl", "bh", "cl",  "ch",  "dl",  "dh",  "ax",  "bx",  "cx",  "dx",
                  "si", "di", "bp", "sp", "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"});
}

// An instruction that jumps by itself: as a directive's instruction, the
// branch runs where it does not jump, which is what the line says.
bool jumpsByItself(string_view mnemonic) {
  if (mnemonic.size() >= 2 && (mnemonic[0] == 'j' || mnemonic[0] == 'J')) return true;
  return isOneOf(mnemonic, {"loop", "loope", "loopne", "loopz", "loopnz"});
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

// Whether letters make a condition the directive can jump on.
bool makesJump(string_view letters, DirectiveCode code) {
  return isJump(writesInverse(code) ? inverseJumpText(letters) : directJumpText(letters));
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

// Where the warnings of one line go. Columns given are of the line after
// its label; they are kept as columns of the whole line.
struct Found {
  std::vector<Diagnostic>* out;
  int64_t lineNumber;
  size_t base;  // the label's length

  Diagnostic& add(size_t begin, size_t end, std::string message) {
    Diagnostic d;
    d.severity = Severity::Warning;
    d.line = lineNumber;
    d.begin = base + begin;
    d.end = base + end;
    d.message = std::move(message);
    out->push_back(std::move(d));
    return out->back();
  }
  void fix(Diagnostic& d, size_t begin, size_t end, std::string text) const {
    d.hasFix = true;
    d.fix.begin = base + begin;
    d.fix.end = base + end;
    d.fix.text = std::move(text);
  }
};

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

// MASM's word operators of comparison.
bool isWordComparison(string_view word) {
  return isOneOf(word, {"EQ", "NE", "LT", "GT", "LE", "GE"});
}

// The blank-separated words of s outside quotes, up to `most` of them.
std::vector<string_view> wordsOf(string_view s, size_t most) {
  std::vector<string_view> words;
  size_t i = blanksEnd(s, 0);
  while (i < s.size() && words.size() < most) {
    size_t from = i;
    while (i < s.size() && !isBlank(byteAt(s, i))) {
      if (s[i] == '\'' || s[i] == '"') {
        size_t close = s.find(s[i], i + 1);
        i = close == kNone ? s.size() : close + 1;
      } else {
        ++i;
      }
    }
    words.push_back(s.substr(from, i - from));
    i = blanksEnd(s, i);
  }
  return words;
}

// A MASM word operator as the second word of an instruction (`BX eq 0`),
// where no instruction has one, or an empty view.
string_view wordOperatorIn(string_view instruction) {
  std::vector<string_view> words = wordsOf(instruction, 3);
  if (words.size() == 3 && isWordComparison(words[1])) return words[1];
  return {};
}

// s without one pair of `open`...`close` around all of it.
string_view unwrapped(string_view s, char open, char close) {
  s = trimmed(s);
  if (s.size() < 2 || s[0] != open || s.back() != close) return s;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == open) ++depth;
    if (s[i] == close && --depth == 0 && i + 1 < s.size()) return s;
  }
  return trimmed(s.substr(1, s.size() - 2));
}

string_view withoutParentheses(string_view s) {
  for (string_view inner = unwrapped(s, '(', ')'); inner.size() != s.size();
       inner = unwrapped(s, '(', ')'))
    s = inner;
  return s;
}

// A side of a comparison that a compare instruction takes as it stands.
bool isPlainSide(string_view side) {
  if (side.empty()) return false;
  for (char c : side)
    if (c == '<' || c == '>' || c == '=' || c == '!' || c == '&' || c == '|' || c == '(' ||
        c == ')' || c == ';' || c == ',')
      return false;
  return true;
}

// The condition a MASM comparison asks, unsigned as MASM compares registers
// and words, or signed, as it compares a side of a signed type; or null.
const char* comparisonCondition(string_view op, bool isSigned) {
  static constexpr struct {
    string_view symbol, word;
    const char* condition;
    const char* signedCondition;
  } kComparisons[] = {{"==", "EQ", "E", "E"},   {"!=", "NE", "NE", "NE"}, {"<=", "LE", "BE", "LE"},
                      {">=", "GE", "AE", "GE"}, {"<", "LT", "B", "L"},    {">", "GT", "A", "G"},
                      {"&", "", "NZ", "NZ"}};
  for (const auto& c : kComparisons)
    if (op == c.symbol || (!c.word.empty() && sameWord(op, c.word)))
      return isSigned ? c.signedCondition : c.condition;
  return nullptr;
}

// A side with MASM's signed type (`SDWORD PTR [bx]`, `sword ptr x`): what
// the instruction takes instead (`DWORD PTR [bx]`; a register alone), and
// whether the side was signed.
bool unsignedSide(string_view side, std::string* plain) {
  *plain = std::string(side);
  size_t typeEnd = lettersEnd(side, 0);
  string_view type = side.substr(0, typeEnd);
  if (!isOneOf(type, {"SBYTE", "SWORD", "SDWORD"})) return false;
  size_t ptr = blanksEnd(side, typeEnd);
  size_t ptrEnd = lettersEnd(side, ptr);
  if (ptr == typeEnd || !sameWord(side.substr(ptr, ptrEnd - ptr), "PTR")) return false;
  string_view rest = trimmed(side.substr(ptrEnd));
  if (rest.empty()) return false;
  *plain = isRegister(rest) ? std::string(rest) : std::string(side.substr(1));
  return true;
}

// `<cmp a,b>,cond` for a comparison `a op b` (`<test a,b>,NZ` for `a & b`),
// or empty.
std::string compareOf(string_view a, string_view op, string_view b) {
  a = withoutParentheses(unwrapped(a, '<', '>'));
  b = withoutParentheses(unwrapped(b, '<', '>'));
  if (!isPlainSide(a) || !isPlainSide(b)) return {};
  // A compare's first operand is never a constant.
  if (isDigit(byteAt(a, 0)) || a[0] == '\'' || a[0] == '"' || a[0] == '-') return {};
  std::string first, second;
  bool isSigned = unsignedSide(a, &first);
  isSigned = unsignedSide(b, &second) || isSigned;
  const char* condition = comparisonCondition(op, isSigned);
  if (!condition) return {};
  return std::string(op == "&" ? "<test " : "<cmp ") + first + "," + second + ">," + condition;
}

// The vorka operand for a MASM expression, where it has one exactly.
struct Rewrite {
  bool exists = false;
  std::string operand;  // empty: the directive with no operand at all
};

// MASM's `.BREAK .IF expr` and `.CONTINUE .IF expr`: the expression after
// the `.IF`, or an empty view.
string_view afterBreakIf(string_view operand, DirectiveCode code) {
  if (code != kBreak && code != kContinue) return {};
  if (operand.size() < 5 || operand[0] != '.' || !sameWord(operand.substr(1, 2), "IF") ||
      !isBlank(byteAt(operand, 3)))
    return {};
  return trimmed(operand.substr(3));
}

Rewrite rewriteOf(string_view expr, DirectiveCode code) {
  if (string_view inner = afterBreakIf(expr, code); !inner.empty()) expr = inner;
  Rewrite r;
  auto with = [&](std::string operand) {
    r.exists = !operand.empty();
    r.operand = std::move(operand);
    return r;
  };
  if (!expr.empty() && expr[0] == '<') {
    if (expr.back() != '>') return r;
    expr = expr.substr(1, expr.size() - 2);
  }
  expr = withoutParentheses(expr);
  if (expr.empty()) return r;
  bool negated = expr[0] == '!' && (expr.size() < 2 || expr[1] != '=');
  if (negated) expr = withoutParentheses(expr.substr(1));
  if (expr.empty()) return r;
  if (!negated && code != kIf && code != kElseIf) {
    // MASM's constants for a loop that only a .BREAK leaves, or that
    // always goes round: vorka's directive with no operand.
    bool forever =
        code == kLoopClose ? isOneOf(expr, {"FALSE", "0"}) : isOneOf(expr, {"TRUE", "1"});
    if (forever) {
      r.exists = true;
      return r;
    }
  }
  // A flag: carry? zero? sign? overflow? parity?
  if (expr.back() == '?') {
    static constexpr struct {
      string_view flag;
      const char* condition;
    } kFlags[] = {{"carry", "C"}, {"zero", "Z"}, {"sign", "S"}, {"overflow", "O"}, {"parity", "P"}};
    for (const auto& f : kFlags)
      if (sameWord(expr.substr(0, expr.size() - 1), f.flag))
        return with(std::string(negated ? ",N" : ",") + f.condition);
    return r;
  }
  // A register alone: MASM tests it for nonzero.
  if (isRegister(expr)) {
    std::string reg(expr);
    return with("<test " + reg + "," + reg + ">," + (negated ? "Z" : "NZ"));
  }
  if (negated) return r;
  // A condition written as the instruction (`.WHILE NC`).
  if (lettersEnd(expr, 0) == expr.size()) {
    std::string upper = upperCase(expr);
    if (makesJump(upper, code)) return with("," + upper);
    return r;
  }
  // One comparison, with symbols or words.
  size_t found = kNone;
  size_t opSize = 0;
  for (size_t i = 0; i < expr.size(); ++i) {
    char c = expr[i];
    if (c == '\'' || c == '"') {
      i = expr.find(c, i + 1);
      if (i == kNone) return r;
      continue;
    }
    if (c == '<' && (i == 0 || isBlank(byteAt(expr, i - 1))) && i + 1 < expr.size() &&
        !isBlank(byteAt(expr, i + 1)) && expr[i + 1] != '=') {
      // A side in brackets (`<byte ptr [di]> NE 0`) holds no operator.
      size_t close = expr.find('>', i + 1);
      if (close != kNone) {
        i = close;
        continue;
      }
    }
    if (c != '=' && c != '!' && c != '<' && c != '>' && c != '&' && c != '|') continue;
    if (found != kNone) return r;  // more than one operator
    size_t size = i + 1 < expr.size() && expr[i + 1] == '=' ? 2 : 1;
    if ((c == '=' || c == '!') && size != 2) return r;
    found = i;
    opSize = size;
    i += size - 1;
  }
  if (found != kNone)
    return with(
        compareOf(expr.substr(0, found), expr.substr(found, opSize), expr.substr(found + opSize)));
  std::vector<string_view> words = wordsOf(expr, 16);
  size_t op = kNone;
  for (size_t i = 0; i < words.size(); ++i)
    if (isWordComparison(words[i])) {
      if (op != kNone) return r;
      op = i;
    }
  if (op == kNone || op == 0) return r;
  size_t at = static_cast<size_t>(words[op].data() - expr.data());
  return with(compareOf(expr.substr(0, at), words[op], expr.substr(at + words[op].size())));
}

// Whether the text after a condition, or after a comma, is more than blanks
// and a comment: vorka drops it.
bool dropsText(string_view after) {
  size_t i = blanksEnd(after, 0);
  return i < after.size() && after[i] != ';';
}

// Whether c can start an instruction (a mnemonic, a macro's name or
// parameter).
bool startsInstruction(unsigned char c) {
  return isLabelChar(c) || c == '%' || c == '.';
}

// What a directive with no operand does.
const char* bareDoes(DirectiveCode code) {
  switch (code) {
    case kLoopOpen:
      return "loops until a .BREAK";
    case kLoopClose:
      return "always jumps back";
    case kBreak:
      return "always breaks out";
    default:
      return "always jumps to the top";
  }
}

// The warning on a directive whose operand is MASM's expression rather than
// an instruction and a condition. `what` names the part at fault.
void masmWarning(string_view line, string_view keyword, DirectiveCode code, size_t opBegin,
                 size_t opEnd, std::string what, Found& found) {
  Rewrite r = rewriteOf(line.substr(opBegin, opEnd - opBegin), code);
  std::string keywordLine(keyword);
  if (r.exists && r.operand.empty()) {
    // MASM's constant for a loop that goes round: the directive with no
    // operand, which drops the blanks before the operand as well.
    Diagnostic& d = found.add(opBegin, opEnd,
                              std::move(what) + ", which no assembler takes; write " + keywordLine +
                                  " alone, which " + bareDoes(code));
    found.fix(d, static_cast<size_t>(keyword.data() + keyword.size() - line.data()), opEnd, "");
    return;
  }
  std::string message = std::move(what) + ": " + keywordLine + " " + alwaysDoes(code) + "; ";
  if (!r.exists) {
    message += "test each compare with an instruction and its condition: " + keywordLine +
               " <cmp a,b>,cond";
    found.add(opBegin, opEnd, std::move(message));
    return;
  }
  Diagnostic& d = found.add(opBegin, opEnd, message + "write " + keywordLine + " " + r.operand);
  found.fix(d, opBegin, opEnd, r.operand);
}

// The warnings for the condition of a directive that takes one, on a line
// without its line end.
void conditionWarnings(string_view line, string_view keyword, const Directive& d, Found& found) {
  const LineFields& f = d.fields;
  size_t opBegin =
      blanksEnd(line, static_cast<size_t>(keyword.data() + keyword.size() - line.data()));
  string_view operand = line.substr(opBegin);
  if (operand.empty() || operand[0] == ';' || f.instruction.data() == nullptr) return;
  bool bracketed = operand[0] == '<';
  size_t instrBegin = static_cast<size_t>(f.instruction.data() - line.data());
  size_t instrEnd = instrBegin + f.instruction.size();

  // The comma the condition follows: the one that ended a plain instruction,
  // or the first one after the ">".
  string_view condition = f.condition;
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
    size_t conditionBegin = comma + 1;
    size_t conditionEnd = conditionBegin + condition.size();
    if (commaInComment) {
      found.add(conditionBegin, conditionEnd,
                "the condition '" + shown(condition) +
                    "' is taken from the comment; put ',cond' before the ';'");
      return;
    }
    std::string jump =
        writesInverse(d.code) ? inverseJumpText(condition) : directJumpText(condition);
    if (!isJump(jump)) {
      std::string what = "condition '" + shown(condition) + "' makes " + shown(jump) + ", which ";
      std::string upper = upperCase(condition);
      if (writesInverse(d.code) && upper == "CXZ") {
        Diagnostic& w = found.add(conditionBegin, conditionEnd,
                                  what + "does not exist; jcxz has no inverse: use <test cx,cx>,Z");
        // With no instruction of its own, the test is the exact rewrite.
        if (trimmed(f.instruction).empty()) found.fix(w, opBegin, conditionEnd, "<test cx,cx>,Z");
      } else if (makesJump(upper, d.code)) {
        Diagnostic& w = found.add(conditionBegin, conditionEnd,
                                  what + "no assembler knows; " +
                                      (condition[0] == 'n' ? "only a capital N negates: write "
                                                           : "write it in capitals: ") +
                                      upper);
        found.fix(w, conditionBegin, conditionEnd, upper);
      } else {
        found.add(conditionBegin, conditionEnd,
                  what + "is no 8086 jump; use a jump's suffix such as Z, NC or BE");
      }
    }
    if (dropsText(line.substr(conditionEnd))) {
      size_t dropped = blanksEnd(line, conditionEnd);
      size_t droppedEnd = findOutsideQuotes(line, ';', dropped);
      if (droppedEnd == kNone) droppedEnd = line.size();
      found.add(dropped, trimmedEnd(line, dropped, droppedEnd),
                "the text after the condition '" + shown(condition) +
                    "' is dropped; end the operand there or start a comment with ';'");
    }
    return;
  }

  if (comma != kNone && !commaInComment) {
    string_view after = line.substr(comma + 1);
    size_t letters = blanksEnd(after, 0);
    size_t lettersTo = lettersEnd(after, letters);
    if (letters > 0 && lettersTo > letters) {
      std::string c = shown(after.substr(letters, lettersTo - letters));
      Diagnostic& w = found.add(comma, comma + 1 + lettersTo,
                                "a blank after the comma drops the condition '" + c +
                                    "'; write '," + c + "' with no blank");
      found.fix(w, comma + 1, comma + 1 + letters, "");
      return;
    }
    if (dropsText(after)) {
      size_t droppedEnd = findOutsideQuotes(line, ';', comma + 1);
      if (droppedEnd == kNone) droppedEnd = line.size();
      found.add(comma, trimmedEnd(line, comma, droppedEnd),
                bracketed ? "no condition letters follow the comma, so the rest is dropped; "
                            "write them right after it"
                          : "the instruction ends at its first comma and the rest is "
                            "dropped; put it in <>: <" +
                                shownText(trimmed(line.substr(
                                    opBegin, trimmedEnd(line, opBegin, droppedEnd) - opBegin))) +
                                ">");
      return;
    }
  }

  // Where the operand ends: before its comment, which in a bracketed one
  // starts after the ">".
  size_t opEnd = findOutsideQuotes(line, ';', bracketed ? instrEnd : opBegin);
  if (opEnd == kNone) opEnd = line.size();
  opEnd = trimmedEnd(line, opBegin, opEnd);
  string_view expr = line.substr(opBegin, opEnd - opBegin);

  string_view instruction = f.instruction;
  size_t m = blanksEnd(instruction, 0);
  string_view mnemonic = instruction.substr(m, lettersEnd(instruction, m) - m);
  string_view token =
      afterBreakIf(operand, d.code).empty() ? masmToken(operand, bracketed) : operand.substr(0, 3);
  if (token.empty()) token = wordOperatorIn(instruction);
  if (!token.empty()) {
    masmWarning(line, keyword, d.code, opBegin, opEnd,
                "'" + std::string(token) + "' is MASM syntax, not a condition", found);
    return;
  }
  if (m < instruction.size() && !startsInstruction(byteAt(instruction, m))) {
    masmWarning(line, keyword, d.code, opBegin, opEnd,
                "'" + shownText(expr) + "' is MASM syntax, not an instruction", found);
    return;
  }
  if (mnemonic.empty()) return;
  Rewrite r = rewriteOf(expr, d.code);
  if (r.exists) {
    string_view bare = trimmed(unwrapped(expr, '<', '>'));
    masmWarning(line, keyword, d.code, opBegin, opEnd,
                "'" + std::string(bare) +
                    (isRegister(bare)    ? "' alone is MASM's test for nonzero, not an instruction"
                     : r.operand.empty() ? "' is written as an instruction"
                                         : "' is a condition written as the instruction"),
                found);
    return;
  }
  bool compares = isOneOf(mnemonic, {"cmp", "test"});
  if ((d.code == kIf || d.code == kElseIf) ? jumpsByItself(mnemonic) : !compares) return;
  std::string shape = std::string(keyword) + " " + shownText(expr) + ",cond";
  if (d.code == kIf || d.code == kElseIf)
    found.add(opBegin, opEnd,
              std::string(keyword) + " has an instruction but no condition, so it " +
                  alwaysDoes(d.code) + "; name the condition after a comma: " + shape);
  else
    found.add(opBegin, opEnd,
              "'" + std::string(mnemonic) + "' on " + std::string(keyword) +
                  " with no condition: it " + alwaysDoes(d.code) +
                  "; name the condition after a comma: " + shape);
}

// A plain .SWITCH or .CASE operand ends at its first comma outside quotes.
void switchOperandWarnings(string_view line, string_view keyword, const Directive& d,
                           Found& found) {
  const LineFields& f = d.fields;
  size_t m = blanksEnd(f.instruction, 0);
  size_t keywordBegin = static_cast<size_t>(keyword.data() - line.data());
  size_t keywordEnd = keywordBegin + keyword.size();
  if (f.instruction.data() == nullptr || m == f.instruction.size()) {
    found.add(keywordBegin, keywordEnd,
              d.code == kSwitch
                  ? ".SWITCH has no operand, so each .CASE compares nothing; name what to "
                    "compare: .SWITCH operand"
                  : ".CASE has no value, so its compare lacks an operand; give it: .CASE value");
    return;
  }
  size_t opBegin = static_cast<size_t>(f.instruction.data() - line.data());
  bool bracketed = opBegin > 0 && line[opBegin - 1] == '<';
  if (bracketed) return;
  size_t semicolon = findOutsideQuotes(f.instruction, ';', 0);
  if (semicolon != kNone) {
    if (d.code != kSwitch) return;  // a comment at the end of a compare is harmless
    string_view value = f.instruction.substr(0, semicolon);
    while (!value.empty() && isBlank(static_cast<unsigned char>(value.back())))
      value.remove_suffix(1);
    std::string wrapped = "<" + std::string(value) + ">";
    Diagnostic& w =
        found.add(opBegin, opBegin + value.size(),
                  "a comment in a plain .SWITCH operand goes into every compare; write "
                  ".SWITCH " +
                      (value.size() <= 24 ? wrapped : std::string("<operand>")) + " ; comment");
    found.fix(w, opBegin, opBegin + value.size(), wrapped);
    return;
  }
  size_t instrEnd = opBegin + f.instruction.size();
  if (instrEnd < line.size() && dropsText(line.substr(instrEnd + 1))) {
    size_t droppedEnd = findOutsideQuotes(line, ';', instrEnd + 1);
    if (droppedEnd == kNone) droppedEnd = line.size();
    found.add(instrEnd, trimmedEnd(line, instrEnd, droppedEnd),
              d.code == kCase ? ".CASE takes its value up to the first comma and drops the "
                                "rest; give one value to each .CASE"
                              : ".SWITCH takes its operand up to the first comma and drops "
                                "the rest; put it in <>");
  }
}

WarningLevel& levelAt(WarningState& state, int64_t level) {
  // Grows the list to make index n valid; growth may move the entries, so a reference from here
  // lasts until the next call that grows it. The level must not be negative.
  size_t n = static_cast<size_t>(level);
  if (state.levels.size() <= n) state.levels.resize(n + 1);
  return state.levels[n];
}

void orderWarnings(WarningState& state, DirectiveCode code, const NestStack& stack,
                   size_t keywordBegin, size_t keywordEnd, Found& found) {
  auto warn = [&](const char* message) { found.add(keywordBegin, keywordEnd, message); };
  switch (code) {
    case kIf:
    case kLoopOpen:
    case kSwitch:
      levelAt(state, stack.level + 1) = WarningLevel();
      return;
    case kElseIf:
    case kElse: {
      WarningLevel& level = levelAt(state, stack.level);
      if (level.elseSeen)
        warn(code == kElse ? "a second .ELSE in one .IF is never reached; make the first "
                             "an .ELSEIF or drop one"
                           : ".ELSEIF after the .ELSE of its .IF is never reached; move it "
                             "before the .ELSE");
      if (code == kElse) level.elseSeen = true;
      return;
    }
    case kCase: {
      WarningLevel& level = levelAt(state, stack.level);
      if (level.defaultSeen && !level.defaultWarned && !level.caseAfterWarned) {
        warn(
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
        warn(
            "a second .DEFAULT in one .SWITCH runs only after the first one's body; "
            "keep one, last");
        level.defaultWarned = true;
      } else if (!level.caseSeen) {
        warn(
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

// Whether what follows a directive's name in lower case is an instruction
// rather than the directive's operand: then the name is a NASM local label
// without its colon (`.loop   cmp cl,11`), not a misspelt directive.
bool instructionAfterLabel(string_view operand, DirectiveCode code) {
  if (operand.empty() || !isLetter(byteAt(operand, 0))) return false;
  if (takesNoOperand(code)) return true;
  // Data after the name (a field of a NASM struc: `.case resb 1`).
  if (isOneOf(operand.substr(0, lettersEnd(operand, 0)),
              {"db", "dw", "dd", "dq", "dt", "resb", "resw", "resd", "resq", "rest", "equ"}))
    return true;
  if (code == kSwitch || code == kCase) return false;
  if (!masmToken(operand, false).empty() || !wordOperatorIn(operand).empty()) return false;
  // A vorka operand: an instruction and, after its first comma, a condition.
  size_t comma = findOutsideQuotes(operand, ',', 0);
  if (comma == kNone) return !rewriteOf(trimmed(operand), code).exists;
  size_t letters = lettersEnd(operand, comma + 1);
  string_view condition = operand.substr(comma + 1, letters - comma - 1);
  return condition.empty() || !makesJump(upperCase(condition), code) ||
         dropsText(operand.substr(letters));
}

// An ordinary line that looks like a directive. Sets *lowerCase when the
// name is a directive's in lower case throughout.
void lookalikeWarnings(string_view rest, Found& found, bool* lowerCase) {
  size_t dot = blanksEnd(rest, 0);
  if (dot == rest.size() || rest[dot] != '.') return;
  size_t end = lettersEnd(rest, dot + 1);
  string_view word = rest.substr(dot + 1, end - dot - 1);
  if (word.empty()) return;
  bool lineEnds = end == rest.size();
  char next = lineEnds ? '\0' : rest[end];
  bool glued = next == '<' || next == ',' || next == ';' || next == '(';
  bool blankNext = !lineEnds && isBlank(static_cast<unsigned char>(next));
  std::string written = "'." + std::string(word) + "'";
  string_view keyword = keywordIgnoringCase(word);
  if (!keyword.empty()) {
    std::string name = "." + std::string(keyword);
    if (word != keyword) {
      if (blankNext && next != '\n') {
        string_view operand = rest.substr(blanksEnd(rest, end));
        if (!operand.empty() && operand.back() == '\n') operand.remove_suffix(1);
        if (instructionAfterLabel(operand, codeOfKeyword(keyword))) return;
      }
      if (lineEnds || blankNext || glued) {
        *lowerCase = isLowerCase(word);
        Diagnostic& w = found.add(
            dot, end,
            written + " is copied as an ordinary line; directives are in capitals: " + name);
        found.fix(w, dot, end, glued ? name + " " : name);
      }
    } else if (lineEnds) {
      Diagnostic& w = found.add(
          dot, end,
          written + " on a last line without a line end is copied as it is; end the line");
      found.fix(w, end, end, "\n");
    } else if (glued) {
      Diagnostic& w = found.add(
          dot, end + 1,
          written + " touching its operand is copied as an ordinary line; put a blank after " +
              name);
      found.fix(w, end, end, " ");
    }
    return;
  }
  if (!(lineEnds || blankNext || next == ';')) return;
  for (const ForeignName& f : kForeignNames)
    if (sameWord(word, f.name)) {
      *lowerCase = isLowerCase(word);
      Diagnostic& w = found.add(
          dot, end, written + " is not a vorka directive and is copied unchanged; " + f.hint);
      size_t after = blanksEnd(rest, end);
      if (after == rest.size() || rest[after] == ';' || rest[after] == '\n')
        found.fix(w, dot, end, f.vorka);
      return;
    }
}

// Lets the held lower-case warnings out, in the order of their lines.
void releaseHeld(WarningState& state, std::vector<Diagnostic>& out) {
  for (Diagnostic& d : state.held) out.push_back(std::move(d));
  state.held.clear();
  state.lowerCaseCount = 0;
}

// The warnings of one line, without holding back those in lower case: sets
// *lowerCase when its warning is about a directive's name in lower case.
void warningsOf(WarningState& state, int64_t lineNumber, string_view line, LabelSplit label,
                const Directive& d, const NestStack& stack, std::vector<Diagnostic>& out,
                bool* lowerCase) {
  string_view rest = line.substr(label.restBegin);
  Found found{&out, lineNumber, label.restBegin};
  if (d.code == kOrdinaryLine) {
    trackMacros(state, label.ownLine() ? string_view() : line.substr(0, label.wordEnd), rest);
    lookalikeWarnings(rest, found, lowerCase);
    return;
  }
  if (!state.expandedSeen) {
    state.expandedSeen = true;
    if (!state.foreign) releaseHeld(state, out);
  }
  if (!fits(d.code, stack)) return;
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  size_t dot = d.fields.indent.size();
  string_view keyword = rest.substr(dot, lettersEnd(rest, dot + 1) - dot);
  size_t keywordEnd = dot + keyword.size();

  if (usesCondition(d.code)) conditionWarnings(rest, keyword, d, found);
  if (d.code == kSwitch || d.code == kCase) switchOperandWarnings(rest, keyword, d, found);
  if (takesNoOperand(d.code)) {
    size_t operand = blanksEnd(rest, keywordEnd);
    if (operand < rest.size() && rest[operand] != ';') {
      size_t operandEnd = findOutsideQuotes(rest, ';', operand);
      if (operandEnd == kNone) operandEnd = rest.size();
      found.add(
          operand, trimmedEnd(rest, operand, operandEnd),
          std::string(keyword) + " ignores its operands; " +
              (d.code == kElse ? "to test a condition write .ELSEIF" : "start a comment with ';'"));
    }
  }
  orderWarnings(state, d.code, stack, dot, keywordEnd, found);
  if (state.macroDepth > 0 && !state.macroWarned) {
    found.add(dot, keywordEnd,
              std::string(keyword) +
                  " in a macro body writes fixed labels, so a second use defines them again; "
                  "use local labels");
    state.macroWarned = true;
  }
}

// What a line's own warnings read of the state the line found:
// its mended text is warned as it would be in the line's place.
struct StateBefore {
  int64_t macroDepth = 0;
  bool macroWarned = false;
  WarningLevel level;  // at the stack's level
  WarningLevel above;  // at the level a structure opened by the line takes
};

StateBefore stateBefore(const WarningState& state, const NestStack& stack) {
  StateBefore b;
  b.macroDepth = state.macroDepth;
  b.macroWarned = state.macroWarned;
  size_t n = static_cast<size_t>(stack.level);
  if (n < state.levels.size()) b.level = state.levels[n];
  if (n + 1 < state.levels.size()) b.above = state.levels[n + 1];
  return b;
}

// Edit `first` applied to a line, then `then` to what it made, as one edit
// of the line: from the first byte either rewrites to the last.
LineEdit composed(string_view line, const LineEdit& first, const LineEdit& then) {
  std::string made =
      std::string(line.substr(0, first.begin)) + first.text + std::string(line.substr(first.end));
  size_t firstEnd = first.begin + first.text.size();  // in what it made
  size_t begin = first.begin < then.begin ? first.begin : then.begin;
  size_t end = firstEnd > then.end ? firstEnd : then.end;  // in what it made
  made.replace(then.begin, then.end - then.begin, then.text);
  LineEdit both;
  both.begin = begin;
  both.end = end - firstEnd + first.end;
  both.text = made.substr(begin, end + then.text.size() - (then.end - then.begin) - begin);
  return both;
}

// How many times a fix is extended by the fix of what it leaves before the
// line is taken to have no one rewrite.
constexpr int kMostFixSteps = 4;

// The line's warnings are out[from...] (with any held ones let out before
// them, of earlier lines). An editor applies a fix as one step, so a line
// gets at most one fix, on its first warning, and it mends the whole line:
// its first fix, extended by the fix of what that leaves until the line warns
// no more. Where that ends at a warning with no fix, the line has none.
void mendInOneStep(const StateBefore& before, const WarningState& state, int64_t lineNumber,
                   string_view line, const NestStack& stack, std::vector<Diagnostic>& out,
                   size_t from) {
  while (from < out.size() && out[from].line != lineNumber) ++from;
  size_t fixed = from;
  while (fixed < out.size() && !out[fixed].hasFix) ++fixed;
  if (fixed == out.size()) return;
  bool lineFeed = !line.empty() && line.back() == '\n';
  if (lineFeed) line.remove_suffix(1);
  LineEdit edit = out[fixed].fix;
  bool mends = false;
  for (int step = 0; step < kMostFixSteps; ++step) {
    std::string text = std::string(line.substr(0, edit.begin)) + edit.text +
                       std::string(line.substr(edit.end)) + (lineFeed ? "\n" : "");
    size_t length = text.size();
    text.append(kLinePadding, '\0');
    string_view mended(text.data(), length);
    WarningState again;
    again.macroDepth = before.macroDepth;
    again.macroWarned = before.macroWarned;
    again.expandedSeen = true;
    again.levels = state.levels;
    size_t n = static_cast<size_t>(stack.level);
    if (again.levels.size() < n + 2) again.levels.resize(n + 2);
    again.levels[n] = before.level;
    again.levels[n + 1] = before.above;
    Directive d;
    LabelSplit label;
    d.code = analyzeLine(mended, kNeedsAnalysis, &label, &d.fields);
    std::vector<Diagnostic> left;
    bool lowerCase = false;
    warningsOf(again, lineNumber, mended, label, d, stack, left, &lowerCase);
    if (left.empty()) {
      mends = true;
      break;
    }
    if (!left.front().hasFix) break;
    edit = composed(line, edit, left.front().fix);
  }
  for (size_t i = from; i < out.size(); ++i) {
    out[i].hasFix = false;
    out[i].fix = LineEdit();
  }
  if (!mends) return;
  out[from].hasFix = true;
  out[from].fix = std::move(edit);
}

}  // namespace

void lineWarnings(WarningState& state, int64_t lineNumber, std::string_view line, LabelSplit label,
                  const Directive& d, const NestStack& stack, std::vector<Diagnostic>& out) {
  StateBefore before = stateBefore(state, stack);
  size_t from = out.size();
  bool lowerCase = false;
  warningsOf(state, lineNumber, line, label, d, stack, out, &lowerCase);
  mendInOneStep(before, state, lineNumber, line, stack, out, from);
  if (lowerCase && (state.foreign || !state.expandedSeen)) {
    // Perhaps another assembler's directive: held until the file shows.
    ++state.lowerCaseCount;
    if (state.held.size() < kMostHeldLowerCase)
      state.held.push_back(std::move(out[from]));
    else
      state.foreign = true;
    out.resize(from);
  }
}

void endOfInputWarnings(WarningState& state, std::vector<Diagnostic>& out) {
  if (state.held.empty()) return;
  if (state.lowerCaseCount == 1) return releaseHeld(state, out);
  Diagnostic note = std::move(state.held.front());
  std::string first = note.message.substr(0, note.message.find('\'', 1) + 1);
  int64_t more = state.lowerCaseCount - 1;
  note.message = first + " and " + std::to_string(more) + " more directive name" +
                 (more == 1 ? "" : "s") +
                 " in lower case are copied unchanged, as the file has no "
                 "directive in capitals: it is written for another assembler's own; vorka "
                 "expands only its own, in capitals";
  note.hasFix = false;
  note.fix = LineEdit();
  out.push_back(std::move(note));
  state.held.clear();
  state.lowerCaseCount = 0;
}

bool endMarkHidesText(LineReader& reader) {
  bool failed = reader.failed;
  bool hides = false;
  while (!hides) {
    reader.atEndMark = false;
    string_view piece = readLine(reader);
    if (!piece.data()) {
      // A failed read leaves the rest unknown: it may hold text.
      hides = reader.failed;
      if (!reader.atEndMark) break;
      continue;
    }
    for (char c : piece)
      if (c != '\n' && c != '\0') hides = true;
  }
  reader.failed = failed;
  reader.atEndMark = true;
  return hides;
}
