#include <string.h>

#include <cstdint>

#include "driver/line_reader.h"
#include "scan/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LineFields lineFields;

namespace {

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// True when the letters at w spell keyword; the caller has checked their
// count. Compared as one integer: keywords are at most eight letters.
template <size_t N>
bool is(const char* w, const char (&keyword)[N]) {
  static_assert(N - 1 <= 8, "keywords are short");
  uint64_t a = 0, b = 0;
  memcpy(&a, w, N - 1);
  memcpy(&b, keyword, N - 1);
  return a == b;
}

// The code of the keyword that is the run of n letters after a dot, or 0.
// Chosen by length first, so a line pays for a few compares at most.
DirectiveCode keywordCode(const char* w, size_t n) {
  switch (n) {
    case 2:
      return is(w, "IF") ? kIf : kOrdinaryLine;
    case 4:
      if (is(w, "ELSE")) return kElse;
      if (is(w, "LOOP")) return kLoopOpen;
      if (is(w, "WEND") || is(w, "LEND")) return kLoopClose;
      if (is(w, "CASE")) return kCase;
      return kOrdinaryLine;
    case 5:
      if (is(w, "ENDIF")) return kEndIf;
      if (is(w, "WHILE")) return kLoopOpen;
      if (is(w, "BREAK")) return kBreak;
      if (is(w, "CNTNU")) return kContinue;
      if (is(w, "UNTIL")) return kLoopClose;
      if (is(w, "SWEND")) return kSwitchEnd;
      return kOrdinaryLine;
    case 6:
      if (is(w, "ELSEIF")) return kElseIf;
      if (is(w, "REPEAT")) return kLoopOpen;
      if (is(w, "SWITCH")) return kSwitch;
      return kOrdinaryLine;
    case 7:
      return is(w, "DEFAULT") ? kDefault : kOrdinaryLine;
  }
  return kOrdinaryLine;
}

// The first `stop` byte in [p, end) outside quotes, or end. A quote with no
// partner later on runs to the end.
const char* scanOperand(const char* p, const char* end, char stop) {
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
}

// How many blanks the line starts with. Indents vary from line to line in no
// order a branch predictor can learn, so a byte loop mispredicts its end on
// most lines; the first sixteen bytes are classed at once instead (the reader
// leaves padding after every line, so they can be read however short it is).
size_t leadingBlanks(std::string_view line) {
#if defined(__SSE2__)
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
  auto is = [b](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
  __m128i blank = _mm_or_si128(_mm_or_si128(is(' '), is('\t')),
                               _mm_or_si128(is('\n'), _mm_or_si128(is('\r'), is('\f'))));
  size_t n = static_cast<size_t>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(blank))));
  if (n < 16) return n < line.size() ? n : line.size();
#endif
  return skipBlanks(line, 0);
}

std::string_view span(const char* from, const char* to) {
  return std::string_view(from, static_cast<size_t>(to - from));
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
  // Every keyword is letters after the dot and must be followed by a blank, so
  // the run of letters must equal a keyword exactly and be followed by a blank.
  const char* wordEnd = dot + 1;
  while (wordEnd < end && isLetter(static_cast<unsigned char>(*wordEnd))) ++wordEnd;
  if (wordEnd == end || !isBlank(static_cast<unsigned char>(*wordEnd))) return kOrdinaryLine;
  DirectiveCode code = keywordCode(dot + 1, static_cast<size_t>(wordEnd - dot - 1));
  if (code == kOrdinaryLine) return kOrdinaryLine;

  lineFields.indent = span(p, dot);
  lineFields.instruction = {};
  lineFields.condition = {};
  const char* operand = wordEnd;
  while (operand < end && isBlank(static_cast<unsigned char>(*operand))) ++operand;
  const char* operandEnd = end > operand && end[-1] == '\n' ? end - 1 : end;
  if (operand >= operandEnd || *operand == ';') return code;

  // The condition follows the first comma from where the scan stopped: the
  // comma that ended a plain instruction, or the first one after a ">".
  const char* comma;
  if (*operand == '<') {
    const char* close = scanOperand(operand + 1, operandEnd, '>');
    lineFields.instruction = span(operand + 1, close);
    comma = close;
    while (comma < operandEnd && *comma != ',') ++comma;
  } else {
    comma = scanOperand(operand, operandEnd, ',');
    lineFields.instruction = span(operand, comma);
  }
  if (comma == operandEnd) return code;
  const char* from = comma + 1;
  const char* to = from;
  while (to < operandEnd && isLetter(static_cast<unsigned char>(*to))) ++to;
  lineFields.condition = span(from, to);
  return code;
}
