// Directive recognition from a known dot: part of scan.h, in line for the
// expansion, where a call for every directive line (and the fields it sets
// read back through memory after it) would cost much of what recognising
// the line does. recognize.cc holds the rest.
#ifndef VORKA_SCAN_RECOGNIZE_INLINE_H_
#define VORKA_SCAN_RECOGNIZE_INLINE_H_

#include <cstdint>
#include <string_view>

#include "text/compiler.h"
#include "text/format.h"
#include "text/padding.h"
#include "text/simd.h"

namespace recognize_detail {

// The letters of a keyword, or of a word after a dot, as one integer: byte i
// is letter i. Keywords are at most seven letters.
constexpr uint64_t wordValue(std::string_view text) {
  uint64_t value = 0;
  for (size_t i = 0; i < text.size(); ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return value;
}

// The keywords, each with the blank that ends it (any of them), in a table
// of 256 slots found by a multiplicative hash of the word: one lookup and
// one compare for any word after a dot, which checks at once that the word
// is a keyword, that nothing but its letters comes before its first byte
// below '!', and that this byte is a blank. A switch on the length and
// compares in turn would cost branches that lines with directives
// mispredict.
constexpr unsigned kSlotBits = 8;
constexpr uint64_t kHashMultiplier = 0xe04ddfe50a3ee67full;  // no two words share a slot

constexpr unsigned slotOf(uint64_t word) {
  return static_cast<unsigned>((word * kHashMultiplier) >> (64 - kSlotBits));
}

// What an empty slot holds: a zero byte, which is below '!', and a byte
// after it, which throughFirstBelowBang always clears, so no word matches
// it.
constexpr uint64_t kEmptySlot = 0x0100;

struct KeywordTable {
  uint64_t word[1 << kSlotBits] = {};  // a keyword and its blank, or kEmptySlot
  unsigned char code[1 << kSlotBits] = {};
  bool perfect = true;
};

constexpr KeywordTable makeKeywordTable() {
  KeywordTable table;
  for (uint64_t& word : table.word) word = kEmptySlot;
  for (const KeywordName& k : kKeywordNames) {
    for (int blank = 1; blank < '!'; ++blank) {
      if (!(kCharClasses.of[blank] & kBlankClass)) continue;
      uint64_t word = wordValue(k.name) | static_cast<uint64_t>(blank) << (8 * k.name.size());
      unsigned slot = slotOf(word);
      if (table.word[slot] != kEmptySlot) table.perfect = false;
      table.word[slot] = word;
      table.code[slot] = static_cast<unsigned char>(k.code);
    }
  }
  return table;
}

inline constexpr KeywordTable kKeywords = makeKeywordTable();
static_assert(kKeywords.perfect, "every keyword has a slot of its own");
constexpr bool noKeywordIsOrdinary() {
  for (const KeywordName& k : kKeywordNames)
    if (k.code == kOrdinaryLine) return false;
  return true;
}
static_assert(noKeywordIsOrdinary(), "a matched slot's code is never kOrdinaryLine");

// simd::firstBytes from a table: one load, where the shift by a count
// would hold CL and take three operations more.
inline constexpr uint16_t kFirstBytes[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                             0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                             0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};
VORKA_ALWAYS_INLINE unsigned firstBytes(size_t size) {
  return kFirstBytes[size < 16 ? size : 16];
}

// The first c in [p, end), or end. [p, end) lies in a line, so sixteen bytes
// can be read from any p before end; what is sought is mostly near.
template <typename Bytes>
VORKA_ALWAYS_INLINE const char* findFirst(const char* p, const char* end, char c) {
  static_assert(readStaysInPadding(kVectorBytes), "sixteen bytes from any byte of a line");
  for (; p < end; p += 16) {
    unsigned hits = Bytes::equal(Bytes::load(p), c) & firstBytes(static_cast<size_t>(end - p));
    if (hits) return p + __builtin_ctz(hits);
  }
  return end;
}

// The first `stop` byte in [p, end) outside quotes, or end. A quote with no
// partner later on runs to the end. [p, end) lies in a line, so sixteen bytes
// can be read from any p before end.
template <typename Bytes>
VORKA_ALWAYS_INLINE const char* scanOperand(const char* p, const char* end, char stop) {
  while (p < end) {
    typename Bytes::Block b = Bytes::load(p);
    unsigned hits = (Bytes::equal(b, stop) | Bytes::equal(b, '\'') | Bytes::equal(b, '"')) &
                    firstBytes(static_cast<size_t>(end - p));
    if (hits == 0) {
      p += 16;
      continue;
    }
    p += __builtin_ctz(hits);
    if (*p == stop) return p;
    const char* close = findFirst<Bytes>(p + 1, end, *p);
    if (close == end) return end;
    p = close + 1;
  }
  return end;
}

// The end of the run of bytes of a class that starts at p, within [p, end),
// sixteen bytes at a time: runs of blanks can be long, and a byte loop would
// mispredict its end on most lines.
template <typename Bytes, unsigned (*classOf)(typename Bytes::Block)>
VORKA_ALWAYS_INLINE const char* runEnd(const char* p, const char* end) {
  while (p < end) {
    size_t n = simd::runLength(classOf(Bytes::load(p)) & firstBytes(static_cast<size_t>(end - p)));
    if (n < 16) return p + n;
    p += 16;
  }
  return end;
}

template <typename Bytes>
VORKA_ALWAYS_INLINE const char* blanksEnd(const char* p, const char* end) {
  return runEnd<Bytes, Bytes::blanks>(p, end);
}

template <typename Bytes>
VORKA_ALWAYS_INLINE const char* lettersEnd(const char* p, const char* end) {
  return runEnd<Bytes, Bytes::letters>(p, end);
}

// blanksEnd for a line that ends in its line feed, which is a blank: the
// spaces and TABs that nearly every run is made of, sixteen bytes a step
// with no bound but the line feed that stops them, then any other blanks as
// blanksEnd takes them. The line feed itself, for a line blank to its end.
template <typename Bytes>
VORKA_ALWAYS_INLINE const char* blanksBeforeLineFeed(const char* p, const char* end) {
  static_assert(readStaysInPadding(kVectorBytes), "sixteen bytes from any byte of a line");
  for (;;) {
    typename Bytes::Block b = Bytes::load(p);
    size_t n = simd::runLength(Bytes::equal(b, ' ') | Bytes::equal(b, '\t'));
    if (n < 16) {
      p += n;
      break;
    }
    p += 16;
  }
  return p < end - 1 && isBlank(static_cast<unsigned char>(*p)) ? blanksEnd<Bytes>(p, end) : p;
}

// The bytes of a word up to its first byte below 0x21 (a blank, or a
// control byte), and that byte; all of them if none is. Of the bytes the
// subtraction flags, only those after the first byte below 0x21 can be wrong
// (a borrow runs upwards from it), so the lowest flag is exact. `below` gets
// the flags.
VORKA_ALWAYS_INLINE uint64_t throughFirstBelowBang(uint64_t word, uint64_t* below) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  *below = (word - 0x21 * kOnes) & ~word & (0x80 * kOnes);
  return word & (*below ^ (*below - 1));
}

// The keyword after a dot at `word`, a run of letters that equals a keyword
// exactly and is followed by a blank; and, at *after, the byte after that
// blank. The keywords are upper-case letters, so the word up to its first
// blank or control byte is looked up as it is, that byte with it: a match
// is a keyword and its blank, whatever bytes it holds otherwise. Eight
// bytes in an integer, which costs less than classifying sixteen in a
// vector. The blank may be past the line (see keywordAt) unless the line
// ends in its line feed, a byte below '!' that the blank cannot pass.
VORKA_ALWAYS_INLINE DirectiveCode keywordBlankAt(const char* word, const char** after) {
  static_assert(readStaysInPadding(sizeof(uint64_t) + 1), "a keyword is read as eight bytes");
  uint64_t below;
  uint64_t value = throughFirstBelowBang(loadWord(word), &below);
  unsigned slot = slotOf(value);
  if (kKeywords.word[slot] != value) return kOrdinaryLine;
  // A match is a keyword's slot, which holds its code.
  DirectiveCode code = static_cast<DirectiveCode>(kKeywords.code[slot]);
  if (code == kOrdinaryLine) __builtin_unreachable();
  // A keyword's blank is flagged, so `below` is not 0.
  *after = word + static_cast<size_t>(__builtin_ctzll(below)) / 8 + 1;
  return code;
}

// The keyword after a dot at `word` followed by a blank within the line
// that ends at `end`, and where the blanks after it end.
template <typename Bytes>
VORKA_ALWAYS_INLINE DirectiveCode keywordAt(const char* word, const char* end,
                                            const char** operand) {
  const char* after = nullptr;
  DirectiveCode code = keywordBlankAt(word, &after);
  if (code == kOrdinaryLine) return code;
  if (after > end) return kOrdinaryLine;  // the blank is past the line
  // Mostly one blank comes before the operand.
  *operand = after < end && !isBlank(static_cast<unsigned char>(*after))
                 ? after
                 : blanksEnd<Bytes>(after, end);
  return code;
}

inline LineField span(const char* from, const char* to) {
  return LineField(std::string_view(from, static_cast<size_t>(to - from)));
}

// The instruction and the condition of the operand [operand, end) (neither
// blank nor ';' at its start, its line's line feed not in it), told from
// its first sixteen bytes when they settle them, as they do for most
// operands: one load, and a mask for each byte the split looks for, where
// the scans would each load and classify again. False, with nothing set,
// when they do not (a quote before the split, or a split past them): the
// scans then take the operand as they do any.
template <typename Bytes>
VORKA_ALWAYS_INLINE bool operandInBlock(const char* operand, const char* end, LineFields& f) {
  static_assert(readStaysInPadding(kVectorBytes), "sixteen bytes from any byte of a line");
  typename Bytes::Block b = Bytes::load(operand);
  size_t size = static_cast<size_t>(end - operand);
  bool whole = size <= 16;  // the block holds the whole operand
  unsigned inBlock = firstBytes(size);
  unsigned quotes = (Bytes::equal(b, '\'') | Bytes::equal(b, '"')) & inBlock;
  unsigned commas = Bytes::equal(b, ',') & inBlock;
  unsigned c;  // where the comma before the condition stands
  if (*operand == '<') {
    // The instruction ends at the first '>' outside quotes; the comma is the
    // first one from there, quotes or not.
    unsigned closes = Bytes::equal(b, '>') & inBlock;
    unsigned close = closes & (0u - closes);
    if (close == 0) {
      if (quotes != 0 || !whole) return false;
      f.instruction = span(operand + 1, end);
      return true;
    }
    if ((quotes & (close - 1)) != 0) return false;
    unsigned g = static_cast<unsigned>(__builtin_ctz(close));
    f.instruction = span(operand + 1, operand + g);
    unsigned after = commas & ~(close - 1);
    if (after == 0) return whole;  // no comma, or one past the block
    c = static_cast<unsigned>(__builtin_ctz(after));
  } else {
    unsigned stops = commas | quotes;
    if (stops == 0) {
      if (!whole) return false;
      f.instruction = span(operand, end);
      return true;
    }
    c = static_cast<unsigned>(__builtin_ctz(stops));
    if ((quotes >> c) & 1) return false;
    f.instruction = span(operand, operand + c);
  }
  // The condition's letters, from after the comma; a run that reaches the
  // block's end goes on in the scan.
  const char* from = operand + c + 1;
  unsigned letters = Bytes::letters(b) & inBlock;
  size_t run = simd::runLength(letters >> (c + 1));
  if (c + 1 + run == 16 && !whole)
    f.condition = span(from, lettersEnd<Bytes>(operand + 16, end));
  else
    f.condition = span(from, from + run);
  return true;
}

// The directive of a line whose leading blanks end at `dot`, a dot. Without
// kOneBlock, the operand is always taken by the scans (for a test that holds
// operandInBlock equal to them); with kEndsInLineFeed, the line is known to
// end in its line feed.
template <typename Bytes, bool kOneBlock = true, bool kEndsInLineFeed = false>
VORKA_ALWAYS_INLINE DirectiveCode recognizeFromDot(std::string_view line, const char* dot,
                                                   LineFields* fields) {
  const char* p = line.data();
  const char* end = p + line.size();
  const char* operand = nullptr;
  DirectiveCode code;
  if constexpr (kEndsInLineFeed) {
    const char* after = nullptr;
    code = keywordBlankAt(dot + 1, &after);
    if (code == kOrdinaryLine) return code;
    fields->indent = span(p, dot);
    fields->instruction = LineField();
    fields->condition = LineField();
    // A keyword alone on its line, its blank the line feed (a third of the
    // directive lines): nothing after it is looked at. Otherwise the byte
    // after the blank is in the line.
    // (As a test against the line feed's place, which the line's end is
    // known by, so that the end itself need not be kept.)
    if (after > end - 1) return code;
    operand = isBlank(static_cast<unsigned char>(*after)) ? blanksBeforeLineFeed<Bytes>(after, end)
                                                          : after;
  } else {
    code = keywordAt<Bytes>(dot + 1, end, &operand);
    if (code == kOrdinaryLine) return code;
    fields->indent = span(p, dot);
    fields->instruction = LineField();
    fields->condition = LineField();
  }

  LineFields& f = *fields;
  const char* operandEnd = kEndsInLineFeed || (end > operand && end[-1] == '\n') ? end - 1 : end;
  if (operand >= operandEnd || *operand == ';') return code;

  if (kOneBlock && operandInBlock<Bytes>(operand, operandEnd, f)) return code;
  // The condition follows the first comma from where the scan stopped: the
  // comma that ended a plain instruction, or the first one after a ">".
  const char* comma;
  if (*operand == '<') {
    const char* close = scanOperand<Bytes>(operand + 1, operandEnd, '>');
    f.instruction = span(operand + 1, close);
    comma = findFirst<Bytes>(close, operandEnd, ',');
  } else {
    comma = scanOperand<Bytes>(operand, operandEnd, ',');
    f.instruction = span(operand, comma);
  }
  if (comma == operandEnd) return code;
  const char* from = comma + 1;
  f.condition = span(from, lettersEnd<Bytes>(from, operandEnd));
  return code;
}

}  // namespace recognize_detail

// recognizeDirective for a line known to start with `blanks` blanks and a
// dot (what the quick test found).
VORKA_ALWAYS_INLINE DirectiveCode recognizeDirectiveAt(std::string_view line, size_t blanks,
                                                       LineFields* fields) {
  return recognize_detail::recognizeFromDot<simd::FastBytes>(line, line.data() + blanks, fields);
}
// recognizeDirectiveAt for a line that ends in its line feed.
VORKA_ALWAYS_INLINE DirectiveCode recognizeEndedLineAt(std::string_view line, size_t blanks,
                                                       LineFields* fields) {
  return recognize_detail::recognizeFromDot<simd::FastBytes, true, true>(line, line.data() + blanks,
                                                                         fields);
}

#endif  // VORKA_SCAN_RECOGNIZE_INLINE_H_
