#include "scan/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// The bytes of b in [lo, hi], as a byte mask.
__m128i inRange(__m128i b, char lo, char hi) {
  // Shifted so that the range starts at the lowest signed byte, one signed
  // compare tells whether a byte lies in it.
  __m128i shifted = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(lo + 128)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo - 127)));
}

__m128i equals(__m128i b, char c) {
  return _mm_cmpeq_epi8(b, _mm_set1_epi8(c));
}

unsigned bitsOf(__m128i mask) {
  return static_cast<unsigned>(_mm_movemask_epi8(mask));
}
#endif

}  // namespace

// Lines start in no order a branch predictor can learn (labels, mnemonics in
// the first column, comments, indents of any depth), so the shape of the start
// is worked out with no branch at all: one bit mask per class of byte over the
// first sixteen, and each run (the leading word, its colons, the blanks after)
// stepped over by an addition, whose carry runs through the run's bits.
size_t plainLabelEnd(std::string_view line) {
#if defined(__SSE2__)
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
  size_t shown = line.size() < 16 ? line.size() : 16;
  unsigned inLine = (1u << shown) - 1;
  __m128i digit = inRange(b, '0', '9');
  __m128i letter = inRange(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z');
  __m128i other = _mm_or_si128(_mm_or_si128(equals(b, '_'), equals(b, '?')),
                               _mm_or_si128(equals(b, '$'), equals(b, '@')));
  // Blanks are the space and TAB, LF, FF and CR: 9 to 13 but for 11.
  __m128i blank = _mm_or_si128(equals(b, ' '), _mm_andnot_si128(equals(b, 11), inRange(b, 9, 13)));
  unsigned labelChar = bitsOf(_mm_or_si128(_mm_or_si128(letter, other), digit)) & inLine;
  unsigned startsLabel = labelChar & ~bitsOf(digit) & 1;
  unsigned blanks = bitsOf(blank) & inLine;
  unsigned dots = bitsOf(equals(b, '.')) & inLine;
  // The word's bits, none when a label does not start the line; the colons
  // count only after a word.
  unsigned word = labelChar & (0u - startsLabel);
  unsigned colons = bitsOf(equals(b, ':')) & inLine & (0u - startsLabel);
  // One bit each: where the word ends, where its colons end, and the first
  // byte after the blanks that follow.
  unsigned wordEnd = (word + 1) & ~word;
  unsigned colonsEnd = (colons + wordEnd) & ~colons;
  unsigned next = (blanks + colonsEnd) & ~blanks;
  // The start is all known only if something other than blanks ends it
  // within the sixteen bytes (next is bit 16 otherwise).
  bool unknown = next & (dots | 0x10000u);
  // A bare word, with no colon, stays on its line.
  size_t labelEnd = static_cast<size_t>(__builtin_ctz(colonsEnd)) &
                    (0 - static_cast<size_t>(colonsEnd != wordEnd));
  return unknown ? kNeedsAnalysis : labelEnd;
#else
  (void)line;
  return kNeedsAnalysis;
#endif
}
