// The quick test of a line's start that lets most lines be copied at once;
// part of scan.h, in line for the line loop.
#ifndef VORKA_SCAN_PLAIN_LINE_H_
#define VORKA_SCAN_PLAIN_LINE_H_

#include <cstddef>
#include <string_view>

#include "text/padding.h"
#include "text/simd.h"

constexpr size_t kNeedsAnalysis = ~static_cast<size_t>(0);
// A line that needs analysis and is known to start with kDotAfterBlanks - n
// blanks, n under 16, and a dot after them: it has no label, and
// recognition can start at the dot (recognizeDirectiveAt).
constexpr size_t kDotAfterBlanks = kNeedsAnalysis - 16;
inline bool needsAnalysis(size_t labelEnd) {
  return labelEnd >= kDotAfterBlanks;
}

// A line whose first sixteen bytes are blanks, as deeply indented lines
// are: no label can start it, so only whether a dot follows the blanks
// matters. The blanks are stepped over sixteen at a time.
template <typename Bytes>
__attribute__((noinline)) size_t afterLongIndent(std::string_view line) {
  const char* p = line.data() + 16;
  const char* end = line.data() + line.size();
  for (; p < end; p += 16) {
    unsigned blank = Bytes::blanks(Bytes::load(p)) & simd::firstBytes(static_cast<size_t>(end - p));
    size_t n = simd::runLength(blank);
    if (n < 16 && p + n < end) return p[n] == '.' ? kNeedsAnalysis : 0;
  }
  return 0;  // blanks only
}

// plainLabelEnd (scan.h), with the byte classes of one implementation.
// Lines start in no order a branch predictor can learn (labels, mnemonics in
// the first column, comments, indents of any depth), so the shape of the start
// is worked out with no branch at all: one bit mask per class of byte over the
// first sixteen, and each run (the leading word, its colons, the blanks after)
// stepped over by an addition, whose carry runs through the run's bits.
// In line wherever it is called, the line loop's fast path among them:
// called out of line, it would cost a good part of the whole run. A template over
// the byte classes' implementation, so that a test holds both equal.
template <typename Bytes>
__attribute__((always_inline)) inline size_t plainLabelEndWith(std::string_view line) {
  static_assert(readStaysInPadding(kVectorBytes), "the first sixteen bytes are read at once");
  using simd::firstBytes;
  typename Bytes::Block b = Bytes::load(line.data());
  unsigned inLine = firstBytes(line.size());
  unsigned blank = Bytes::blanks(b) & inLine;
  unsigned dots = Bytes::equal(b, '.') & inLine;
  unsigned colons = Bytes::equal(b, ':') & inLine;
  // Most lines have neither a colon nor a dot near their start, and then
  // only the dot that may follow the sixteen bytes matters: none can when
  // the line is shorter, or when a blank is followed by something else
  // within them (the leading word cannot pass a blank, so the blanks after
  // it end there at the latest). Such lines skip the classes of a label.
  // The tests make one branch: a branch on the line's length alone would go
  // either way at random.
  unsigned blankThenOther = (~blank & (blank << 1) & inLine) != 0;
  unsigned shortLine = line.size() < 16;
  if (((dots | colons) == 0) & (shortLine | blankThenOther)) return 0;
  // A dot first after the blanks that start the line, as on most directive
  // lines, needs analysis whatever comes after it.
  unsigned firstOther = (blank + 1) & ~blank;
  if (firstOther & dots) return kDotAfterBlanks + static_cast<size_t>(__builtin_ctz(firstOther));
  if (blank == 0xFFFF) return afterLongIndent<Bytes>(line);
  unsigned digit = Bytes::digits(b);
  unsigned labelChar = Bytes::labelChars(b) & inLine;
  unsigned startsLabel = labelChar & ~digit & 1;
  // The word's bits, none when a label does not start the line; the colons
  // count only after a word.
  unsigned word = labelChar & (0u - startsLabel);
  colons &= 0u - startsLabel;
  // One bit each: where the word ends, where its colons end, and the first
  // byte after the blanks that follow.
  unsigned wordEnd = (word + 1) & ~word;
  unsigned colonsEnd = (colons + wordEnd) & ~colons;
  unsigned next = (blank + colonsEnd) & ~blank;
  // The start is all known only if something other than blanks ends it
  // within the sixteen bytes (next is bit 16 otherwise).
  bool unknown = next & (dots | 0x10000u);
  // A bare word, with no colon, stays on its line.
  size_t labelEnd = static_cast<size_t>(__builtin_ctz(colonsEnd)) &
                    (0 - static_cast<size_t>(colonsEnd != wordEnd));
  return unknown ? kNeedsAnalysis : labelEnd;
}

__attribute__((always_inline)) inline size_t plainLabelEnd(std::string_view line) {
  return plainLabelEndWith<simd::FastBytes>(line);
}

#endif  // VORKA_SCAN_PLAIN_LINE_H_
