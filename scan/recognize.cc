#include <string.h>

#include <cstdint>

#include "driver/line_reader.h"
#include "scan/byte_classes.h"
#include "scan/scan.h"

LineFields lineFields;

namespace {

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// The letters of a keyword, or of a word after a dot, as one integer: byte i
// is letter i. Keywords are at most seven letters.
constexpr uint64_t wordValue(const char* text) {
  uint64_t value = 0;
  for (size_t i = 0; text[i]; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return value;
}

// The keywords in a table of 32 slots, found by a multiplicative hash of the
// word: one lookup and one compare for any word, where a switch on the length
// and compares in turn cost branches that lines with directives mispredict.
struct KeywordSlot {
  uint64_t word = 0;
  DirectiveCode code = kOrdinaryLine;
};
constexpr unsigned kSlotBits = 5;
constexpr uint64_t kHashMultiplier = 0x861e02ec39235bc1ull;  // no two keywords share a slot

constexpr unsigned slotOf(uint64_t word) {
  return static_cast<unsigned>((word * kHashMultiplier) >> (64 - kSlotBits));
}

struct KeywordTable {
  KeywordSlot slot[1 << kSlotBits];
  bool perfect = true;
};

constexpr KeywordTable makeKeywordTable() {
  struct Keyword {
    const char* text;
    DirectiveCode code;
  };
  const Keyword keywords[] = {
      {"IF", kIf},          {"ELSEIF", kElseIf},   {"ELSE", kElse},       {"ENDIF", kEndIf},
      {"WHILE", kLoopOpen}, {"REPEAT", kLoopOpen}, {"LOOP", kLoopOpen},   {"BREAK", kBreak},
      {"CNTNU", kContinue}, {"WEND", kLoopClose},  {"UNTIL", kLoopClose}, {"LEND", kLoopClose},
      {"SWITCH", kSwitch},  {"CASE", kCase},       {"SWEND", kSwitchEnd}, {"DEFAULT", kDefault},
  };
  KeywordTable table;
  for (const Keyword& k : keywords) {
    KeywordSlot& s = table.slot[slotOf(wordValue(k.text))];
    if (s.code != kOrdinaryLine) table.perfect = false;
    s.word = wordValue(k.text);
    s.code = k.code;
  }
  return table;
}

constexpr KeywordTable kKeywords = makeKeywordTable();
static_assert(kKeywords.perfect, "every keyword has a slot of its own");

// The first c in [p, end), or end. [p, end) lies in a line, so sixteen bytes
// can be read from any p before end; what is sought is mostly near.
const char* findFirst(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  using namespace byte_classes;
  for (; p < end; p += 16) {
    unsigned hits = bitsOf(equal(load16(p), c)) & firstBytes(static_cast<size_t>(end - p));
    if (hits) return p + __builtin_ctz(hits);
  }
  return end;
#else
  const void* found = p < end ? memchr(p, c, static_cast<size_t>(end - p)) : nullptr;
  return found ? static_cast<const char*>(found) : end;
#endif
}

// The first `stop` byte in [p, end) outside quotes, or end. A quote with no
// partner later on runs to the end. [p, end) lies in a line, so sixteen bytes
// can be read from any p before end.
const char* scanOperand(const char* p, const char* end, char stop) {
#if defined(__SSE2__)
  using namespace byte_classes;
  while (p < end) {
    __m128i b = load16(p);
    unsigned hits =
        bitsOf(_mm_or_si128(equal(b, stop), _mm_or_si128(equal(b, '\''), equal(b, '"')))) &
        firstBytes(static_cast<size_t>(end - p));
    if (hits == 0) {
      p += 16;
      continue;
    }
    p += __builtin_ctz(hits);
    if (*p == stop) return p;
    const char* close = findFirst(p + 1, end, *p);
    if (close == end) return end;
    p = close + 1;
  }
  return end;
#else
  for (; p < end; ++p) {
    char c = *p;
    if (c == stop) return p;
    if (c == '\'' || c == '"') {
      const void* close = memchr(p + 1, c, static_cast<size_t>(end - p - 1));
      if (!close) return end;
      p = static_cast<const char*>(close);
    }
  }
  return end;
#endif
}

// The end of the run of bytes of a class that starts at p, within [p, end).
template <bool (*inClass)(unsigned char)>
const char* runEnd(const char* p, const char* end) {
  while (p < end && inClass(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// How many blanks the line starts with. Indents vary from line to line in no
// order a branch predictor can learn, so a byte loop mispredicts its end on
// most lines; the first sixteen bytes are classed at once instead (the reader
// leaves padding after every line, so they can be read however short it is).
size_t leadingBlanks(std::string_view line) {
#if defined(__SSE2__)
  using namespace byte_classes;
  size_t n = runLength(bitsOf(blanks(load16(line.data()))));
  if (n < 16) return n < line.size() ? n : line.size();
#endif
  return skipBlanks(line, 0);
}

// The keyword after a dot at `word`, a run of letters that equals a keyword
// exactly and is followed by a blank; and where the blanks after it end.
DirectiveCode keywordAt(const char* word, const char* end, const char** operand) {
  size_t n;
  const char* blanksEnd;
#if defined(__SSE2__)
  using namespace byte_classes;
  __m128i b = load16(word);
  unsigned inLine = firstBytes(static_cast<size_t>(end - word));
  n = runLength(bitsOf(letters(b)) & inLine);
  unsigned blankBits = bitsOf(blanks(b)) & inLine;
  bool blankAfter = blankBits >> n & 1;
  size_t blanksTo = n + runLength(blankBits >> n);  // within the sixteen bytes
  blanksEnd = blanksTo < 16 ? word + blanksTo : runEnd<isBlank>(word + 16, end);
#else
  n = static_cast<size_t>(runEnd<isLetter>(word, end) - word);
  bool blankAfter = word + n < end && isBlank(static_cast<unsigned char>(word[n]));
  blanksEnd = runEnd<isBlank>(word + n, end);
#endif
  if (n < 2 || n > 7 || !blankAfter) return kOrdinaryLine;
  uint64_t value;
  memcpy(&value, word, sizeof value);  // the line's padding makes eight bytes readable
  value &= (uint64_t{1} << (8 * n)) - 1;
  const KeywordSlot& slot = kKeywords.slot[slotOf(value)];
  *operand = blanksEnd;
  return slot.word == value ? slot.code : kOrdinaryLine;
}

// The letters that start [p, end).
const char* lettersEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  using namespace byte_classes;
  if (p < end) {
    size_t n = runLength(bitsOf(letters(load16(p))) & firstBytes(static_cast<size_t>(end - p)));
    if (n < 16) return p + n;
    p += 16;
  }
#endif
  return runEnd<isLetter>(p, end);
}

PaddedText span(const char* from, const char* to) {
  return PaddedText(std::string_view(from, static_cast<size_t>(to - from)));
}

}  // namespace

bool matchKeyword(std::string_view text, std::string_view keyword) {
  size_t i = skipBlanks(text, 0);
  return text.size() - i > keyword.size() && text.compare(i, keyword.size(), keyword) == 0 &&
         isBlank(static_cast<unsigned char>(text[i + keyword.size()]));
}

DirectiveCode recognizeDirective(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  const char* dot = p + leadingBlanks(line);
  if (dot == end || *dot != '.') return kOrdinaryLine;
  const char* operand;
  DirectiveCode code = keywordAt(dot + 1, end, &operand);
  if (code == kOrdinaryLine) return kOrdinaryLine;

  lineFields.indent = span(p, dot);
  lineFields.instruction = {};
  lineFields.condition = {};
  const char* operandEnd = end > operand && end[-1] == '\n' ? end - 1 : end;
  if (operand >= operandEnd || *operand == ';') return code;

  // The condition follows the first comma from where the scan stopped: the
  // comma that ended a plain instruction, or the first one after a ">".
  const char* comma;
  if (*operand == '<') {
    const char* close = scanOperand(operand + 1, operandEnd, '>');
    lineFields.instruction = span(operand + 1, close);
    comma = findFirst(close, operandEnd, ',');
  } else {
    comma = scanOperand(operand, operandEnd, ',');
    lineFields.instruction = span(operand, comma);
  }
  if (comma == operandEnd) return code;
  const char* from = comma + 1;
  lineFields.condition = span(from, lettersEnd(from, operandEnd));
  return code;
}
