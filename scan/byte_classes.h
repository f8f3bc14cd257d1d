// Classes of sixteen bytes at once, as bit masks (bit i for byte i), for the
// scans of a line's start. Only for SSE2 builds; others scan byte by byte.
#ifndef VORKA_SCAN_BYTE_CLASSES_H_
#define VORKA_SCAN_BYTE_CLASSES_H_

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>

namespace byte_classes {

inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i equal(__m128i b, char c) {
  return _mm_cmpeq_epi8(b, _mm_set1_epi8(c));
}

// The bytes in [lo, hi]: shifted so that the range starts at the lowest
// signed byte, one signed compare tells whether a byte lies in it.
inline __m128i inRange(__m128i b, char lo, char hi) {
  __m128i shifted = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(lo + 128)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo - 127)));
}

// The space, TAB, LF, FF and CR: 9 to 13 but for 11, and 32.
inline __m128i blanks(__m128i b) {
  return _mm_or_si128(equal(b, ' '), _mm_andnot_si128(equal(b, 11), inRange(b, 9, 13)));
}

inline __m128i letters(__m128i b) {
  return inRange(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z');
}

inline unsigned bitsOf(__m128i mask) {
  return static_cast<unsigned>(_mm_movemask_epi8(mask));
}

// The bits of the first `size` bytes (all sixteen when there are more).
inline unsigned firstBytes(size_t size) {
  size_t shown = size < 16 ? size : 16;
  return (1u << shown) - 1;
}

// The length of the run of set bits from bit 0.
inline size_t runLength(unsigned bits) {
  return static_cast<size_t>(__builtin_ctz(~bits));
}

}  // namespace byte_classes

#endif  // __SSE2__
#endif  // VORKA_SCAN_BYTE_CLASSES_H_
