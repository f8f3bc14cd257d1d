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
// first sixteen, and the leading word, colons and blanks as runs of bits.
bool isPlainLine(std::string_view line) {
#if defined(__SSE2__)
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data()));
  size_t shown = line.size() < 16 ? line.size() : 16;
  unsigned inLine = (1u << shown) - 1;
  unsigned digit = bitsOf(inRange(b, '0', '9'));
  unsigned letter = bitsOf(inRange(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z'));
  unsigned other = bitsOf(_mm_or_si128(_mm_or_si128(equals(b, '_'), equals(b, '?')),
                                       _mm_or_si128(equals(b, '$'), equals(b, '@'))));
  unsigned blank = bitsOf(
      _mm_or_si128(_mm_or_si128(equals(b, ' '), equals(b, '\t')),
                   _mm_or_si128(equals(b, '\n'), _mm_or_si128(equals(b, '\r'), equals(b, '\f')))));
  unsigned colon = bitsOf(equals(b, ':')) & inLine;
  unsigned dot = bitsOf(equals(b, '.')) & inLine;
  unsigned labelStart = (letter | other) & inLine;
  unsigned labelChar = labelStart | (digit & inLine);
  // The leading word: a label start, then label characters and digits.
  unsigned word = static_cast<unsigned>(__builtin_ctz(~labelChar)) & (0u - (labelStart & 1));
  unsigned afterWord = (blank & inLine) >> word;
  unsigned next = word + static_cast<unsigned>(__builtin_ctz(~afterWord));
  // Bit 0 of each says no: the start is not all known (next is 16), a colon
  // ends the word, a dot follows the blanks.
  unsigned no = (next >> 4) | (colon >> word) | (dot >> next);
  return !(no & 1);
#else
  (void)line;
  return false;
#endif
}
